@echo off
rem Registers the control from the folders beside this script: x64\JKVARIANT.OCX for the 64-bit hosts
rem and x86\JKVARIANT.OCX for the 32-bit ones (VB6, 32-bit Office and VBA, the script hosts in
rem SysWOW64). On 64-bit Windows both are registered, the 32-bit one with SysWOW64's regsvr32; on
rem 32-bit Windows the 32-bit one alone. Each JKVARIANT.OCX finds the jksd7.dll beside it.
rem   register.cmd        for every user of this machine (run it as administrator)
rem   register.cmd user   for the current user only (no administrator rights needed)
setlocal
set "options=/s"
if /i "%~1"=="user" set "options=/s /n /i:user"
rem A 32-bit command prompt on 64-bit Windows reaches the 64-bit System32 as Sysnative.
set "system=%SystemRoot%\System32"
if defined PROCESSOR_ARCHITEW6432 set "system=%SystemRoot%\Sysnative"
set "wow64="
if exist "%SystemRoot%\SysWOW64\regsvr32.exe" set "wow64=1"
if defined wow64 (
  call :register "%system%\regsvr32.exe" "%~dp0x64\JKVARIANT.OCX"
) else (
  call :register "%system%\regsvr32.exe" "%~dp0x86\JKVARIANT.OCX"
)
if errorlevel 1 exit /b 1
if defined wow64 call :register "%SystemRoot%\SysWOW64\regsvr32.exe" "%~dp0x86\JKVARIANT.OCX"
if errorlevel 1 exit /b 1
exit /b 0

:register
%1 %options% %2
if errorlevel 1 (
  echo Registration of %~2 failed.
  exit /b 1
)
echo Registered %~2.
exit /b 0
