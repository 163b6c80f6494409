@echo off
rem Registers JKVARIANT.OCX from the folder of this script.
rem   register.cmd        for every user of this machine (run it as administrator)
rem   register.cmd user   for the current user only (no administrator rights needed)
rem jksd7.dll stays beside JKVARIANT.OCX, or anywhere on the PATH.
setlocal
set "ocx=%~dp0JKVARIANT.OCX"
if /i "%~1"=="user" (
  regsvr32 /s /n /i:user "%ocx%"
) else (
  regsvr32 /s "%ocx%"
)
if errorlevel 1 (
  echo Registration of %ocx% failed.
  exit /b 1
)
echo Registered %ocx%.
