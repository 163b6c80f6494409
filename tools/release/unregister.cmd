@echo off
rem Removes the registration that register.cmd made.
rem   unregister.cmd        for every user of this machine (run it as administrator)
rem   unregister.cmd user   for the current user only
setlocal
set "ocx=%~dp0JKVARIANT.OCX"
if /i "%~1"=="user" (
  regsvr32 /s /u /n /i:user "%ocx%"
) else (
  regsvr32 /s /u "%ocx%"
)
if errorlevel 1 (
  echo Unregistration of %ocx% failed.
  exit /b 1
)
echo Unregistered %ocx%.
