; Installer of Tovari Panelhop: Switch, Pivra and Panelhop Key in one program folder.
; Built by CMake with:  makensis -DVERSION=x.y.z -DBIN=<folder of the programs> -DOUTFILE=<setup.exe>
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "LogicLib.nsh"
!include "x64.nsh"
!include "WinMessages.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef BIN
  !error "BIN is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "Panelhop-${VERSION}-setup.exe"
!endif

!define PRODUCT "Tovari Panelhop"
!define PUBLISHER "Tovari"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TovariPanelhop"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SETTINGS_DIR "$DOCUMENTS\Tovari\Pivra"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tovari\Panelhop"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Asks a running program to end through its window, and waits a little for it.
!macro CloseProgramWindow CLASS
  FindWindow $0 "${CLASS}" "${CLASS}"
  ${If} $0 <> 0
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=3000
    StrCpy $1 0
    ${Do}
      Sleep 100
      FindWindow $0 "${CLASS}" "${CLASS}"
      IntOp $1 $1 + 1
      ${If} $1 >= 50
        ${ExitDo}
      ${EndIf}
    ${LoopWhile} $0 <> 0
  ${EndIf}
!macroend

!macro CloseRunningPrograms
  !insertmacro CloseProgramWindow "Tovari Panelhop Hotkey"
  !insertmacro CloseProgramWindow "Tovari Panelhopper"
  !insertmacro CloseProgramWindow "Tovari Panelhop Module"
!macroend

; Writes one line of the default settings (UTF-16LE, as Switch expects for Japanese text).
!macro Line TEXT
  FileWriteUTF16LE $9 "${TEXT}$\r$\n"
!macroend

Function WriteDefaultSettings
  IfFileExists "${SETTINGS_DIR}\Switch.ini" done
  FileOpen $9 "${SETTINGS_DIR}\Switch.ini" w
  FileWriteWord $9 0xFEFF
  !insertmacro Line "; Settings of Tovari Panelhop (display switcher). Shown values are the defaults."
  !insertmacro Line "; Every value is read anew each time it is used; intervals are in milliseconds."
  !insertmacro Line "[Option]"
  !insertmacro Line "; 1 writes the diagnostic log Switch.log beside this file."
  !insertmacro Line "DebugPrint=0"
  !insertmacro Line "; 1 shows the hint on moving the sound output after a switch that involved HDMI."
  !insertmacro Line "ShowDlg=1"
  !insertmacro Line "; 1 hides the two extended-desktop patterns of the LCD and an analogue monitor."
  !insertmacro Line "DSUB_Extend_MASK=0"
  !insertmacro Line "; 1 uses the wireless-display pictures and closes the WiDi application when leaving it."
  !insertmacro Line "WiDiSupport=0"
  !insertmacro Line "; 1 treats the analogue monitor as giving no DDC data."
  !insertmacro Line "FixedCloneMode=0"
  !insertmacro Line "; Windows' own display configuration, for PCs whose graphics driver is not ATI, Intel or NVIDIA"
  !insertmacro Line "; or lacks their interface: 1 uses it then, 2 always; 0 (also when absent) only the three."
  !insertmacro Line "DisplayConfigApi=1"
  !insertmacro Line "; Fixed resolutions (width.height, four digits each) for a monitor without DDC."
  !insertmacro Line "ResolutionWhileNoneDDC1=0000.0000"
  !insertmacro Line "ResolutionWhileNoneDDC2=0000.0000"
  !insertmacro Line "TimerInterval_Push=3000"
  !insertmacro Line "TimerInterval_Click=100"
  !insertmacro Line "TimerInterval_MouseMove=12000"
  !insertmacro Line "TimerInterval_GetCurPos=1000"
  !insertmacro Line "TimerInterval_CheckWinP=200"
  !insertmacro Line "TimerInterval_Switch=4000"
  !insertmacro Line "TimerInterval_NMEnd=100"
  !insertmacro Line "TimerInterval_Info=5000"
  !insertmacro Line "TimerInterval_RetryWC=1000"
  !insertmacro Line "; Seconds after a switch during which resolution icons are offered; 0 always."
  !insertmacro Line "TimerInterval_Resolution=0"
  !insertmacro Line "[Hotkey]"
  !insertmacro Line "; The key Panelhop Key registers, e.g. Ctrl+Alt+F3, Win+Shift+D."
  !insertmacro Line "Key=Ctrl+Alt+F3"
  FileClose $9
done:
FunctionEnd

Section "Install"
  SetRegView 64
  SetShellVarContext all
  !insertmacro CloseRunningPrograms

  SetOutPath "$INSTDIR"
  File "${BIN}\Switch.exe"
  File "${BIN}\Pivra.exe"
  File "${BIN}\PanelhopKey.exe"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "$DOCUMENTS\Tovari"
  CreateDirectory "${SETTINGS_DIR}"
  Call WriteDefaultSettings

  WriteRegStr HKLM "${RUN_KEY}" "Pivra" '"$INSTDIR\Pivra.exe"'
  WriteRegStr HKLM "${RUN_KEY}" "PanelhopKey" '"$INSTDIR\PanelhopKey.exe"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Switch.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" 2048

  Exec '"$INSTDIR\Pivra.exe"'
  Exec '"$INSTDIR\PanelhopKey.exe"'
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  !insertmacro CloseRunningPrograms

  DeleteRegValue HKLM "${RUN_KEY}" "Pivra"
  DeleteRegValue HKLM "${RUN_KEY}" "PanelhopKey"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  Delete "$INSTDIR\Switch.exe"
  Delete "$INSTDIR\Pivra.exe"
  Delete "$INSTDIR\PanelhopKey.exe"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\Tovari"
  ; Switch.ini and Switch.log stay: they are the user's.
SectionEnd
