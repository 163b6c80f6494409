@echo off
rem Removes the registrations that register.cmd made, of both bitnesses.
rem   unregister.cmd        for every user of this machine (run it as administrator)
rem   unregister.cmd user   for the current user only
setlocal
set "options=/s /u"
if /i "%~1"=="user" set "options=/s /u /n /i:user"
set "system=%SystemRoot%\System32"
if defined PROCESSOR_ARCHITEW6432 set "system=%SystemRoot%\Sysnative"
set "wow64="
if exist "%SystemRoot%\SysWOW64\regsvr32.exe" set "wow64=1"
if defined wow64 (
  call :unregister "%system%\regsvr32.exe" "%~dp0x64\JKVARIANT.OCX"
) else (
  call :unregister "%system%\regsvr32.exe" "%~dp0x86\JKVARIANT.OCX"
)
if errorlevel 1 exit /b 1
if defined wow64 call :unregister "%SystemRoot%\SysWOW64\regsvr32.exe" "%~dp0x86\JKVARIANT.OCX"
if errorlevel 1 exit /b 1
exit /b 0

:unregister
%1 %options% %2
if errorlevel 1 (
  echo Unregistration of %~2 failed.
  exit /b 1
)
echo Unregistered %~2.
exit /b 0
