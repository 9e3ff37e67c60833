; Setup of Tovari Panelhop: Switch, Pivra and (optional) Panelhop Key in one program folder.
; Built by CMake (installer/Package.cmake) with:
;   makensis -DVERSION=x.y.z -DBIN=<folder of the programs> [-DPLUGINS=<folder of NSIS's plug-ins>]
;            -DOUTFILE=<setup.exe>
; Silent:  setup.exe /S [/NOPANELHOPKEY] [/D=<folder>]   exit code 0, or 3010 when a restart completes it,
;          or 740 when the account lacks administrator rights (nothing is changed then).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef BIN
  !error "BIN is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "Panelhop-${VERSION}-setup.exe"
!endif
; The build's copies of the plug-ins, signed with the programs, come before NSIS's own.
!ifdef PLUGINS
  !addplugindir /amd64-unicode "${PLUGINS}"
!endif
; The default key lives in one place, beside the code that reads it; so do the helpers' exit codes.
!searchparse /file "${__FILEDIR__}/../hotkey/HotKeyText.h" `constexpr wchar_t kDefaultHotKey[] = L"` DEFAULT_HOTKEY `";`
!searchparse /file "${__FILEDIR__}/RunningPrograms.h" `constexpr int CLOSE_ALL_FREE = ` CLOSE_ALL_FREE `;`
!searchparse /file "${__FILEDIR__}/UserStart.h" `constexpr int START_DONE = ` START_DONE `;`
!searchparse /file "${__FILEDIR__}/UserStart.h" `constexpr int START_NO_ANSWER = ` START_NO_ANSWER `;`

!define PRODUCT "Tovari Panelhop"
!define PUBLISHER "Tovari"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TovariPanelhop"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SETTINGS_DIR "$DOCUMENTS\Tovari\Pivra"
!define SENDER_SHORTCUT "$SMPROGRAMS\Panelhop Key.lnk"
!define ERROR_SUCCESS_REBOOT_REQUIRED 3010
!define ERROR_ELEVATION_REQUIRED 740
!define MOVEFILE_REPLACE_EXISTING 1
!define MOVEFILE_DELAY_UNTIL_REBOOT 4
!define HKEY_LOCAL_MACHINE 0x80000002
!define RRF_RT_REG_MULTI_SZ 0x20
!define SESSION_MANAGER_KEY "SYSTEM\CurrentControlSet\Control\Session Manager"
!define WAIT_OBJECT_0 0
!define HELPER_WAIT 15000 ; ms; each helper's own waits end within five seconds

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tovari\Panelhop"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show

; NSIS shows the language of the user's UI language, and the first one, English, where it has
; none of its own.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Japanese.nlf"

; The version texts are English, and say so (Explorer shows their language).
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PUBLISHER}"

LangString ProgramsSection ${LANG_ENGLISH} "Switch and Pivra"
LangString ProgramsSection ${LANG_JAPANESE} "Switch と Pivra"
LangString SenderSection ${LANG_ENGLISH} "Panelhop Key"
LangString SenderSection ${LANG_JAPANESE} "Panelhop Key"
LangString ComponentsText ${LANG_ENGLISH} "Panelhop Key sends the display-switch key (${DEFAULT_HOTKEY}) to Pivra. Leave it out when the notebook maker's key utility already sends Fn+F3."
LangString ComponentsText ${LANG_JAPANESE} "Panelhop Key は画面切り換えのキー (${DEFAULT_HOTKEY}) を Pivra に送ります。ノートブックのメーカーのキー ユーティリティが Fn+F3 を送る場合は、選択を外してください。"
LangString SenderShortcut ${LANG_ENGLISH} "Starts Panelhop Key again, for example after Key was changed in Switch.ini."
LangString SenderShortcut ${LANG_JAPANESE} "Panelhop Key を起動し直します (Switch.ini の Key を変更した後など)。"
LangString StartAtLogon ${LANG_ENGLISH} "Pivra and Panelhop Key start at the next logon."
LangString StartAtLogon ${LANG_JAPANESE} "Pivra と Panelhop Key は次回のログオン時に起動します。"
LangString ShellNoAnswer ${LANG_ENGLISH} "The desktop (Explorer) did not answer within a few seconds: Pivra and Panelhop Key start at the next logon."
LangString ShellNoAnswer ${LANG_JAPANESE} "デスクトップ (エクスプローラー) が数秒以内に応答しなかったため、Pivra と Panelhop Key は次回のログオン時に起動します。"
LangString InUseReplaced ${LANG_ENGLISH} "Some programs of ${PRODUCT} are in use, for example in another user's session. All of them are replaced when Windows restarts; Pivra and Panelhop Key start after the restart."
LangString PendingReplaced ${LANG_ENGLISH} "An earlier installation or removal of ${PRODUCT} is completed when Windows restarts. All programs are replaced then; Pivra and Panelhop Key start after the restart."
LangString PendingReplaced ${LANG_JAPANESE} "${PRODUCT} の以前のインストールまたは削除は、Windows の再起動時に完了します。すべてのプログラムはそのときに置き換えられ、Pivra と Panelhop Key は再起動後に起動します。"
LangString NeedsAdmin ${LANG_ENGLISH} "Installing ${PRODUCT} needs administrator rights: it writes to the Program Files folder and to settings for all users. Sign in with an administrator account, or ask an administrator to install it."
LangString NeedsAdmin ${LANG_JAPANESE} "${PRODUCT} のインストールには管理者の権限が必要です (Program Files フォルダーとすべてのユーザーの設定に書き込むため)。管理者のアカウントでサインインするか、管理者にインストールを依頼してください。"
LangString InUseReplaced ${LANG_JAPANESE} "${PRODUCT} のプログラムの一部が、別のユーザーのセッションなどで使用中です。すべてのプログラムは Windows の再起動時に置き換えられ、Pivra と Panelhop Key は再起動後に起動します。"

Page components
Page directory
Page instfiles
ComponentText "$(ComponentsText)"

; Runs a helper of the setup ($R7, its command line) and waits for it at most HELPER_WAIT ms, so
; that a helper waiting on a hung desktop or program cannot hang the setup: $R0 is its exit code,
; "timeout" when it did not end in time (it is ended then), or "error" when it did not start.
Function RunHelper
  System::Alloc 104 ; STARTUPINFOW, zero-filled
  Pop $R8
  System::Call '*$R8(i 104)'
  System::Alloc 24 ; PROCESS_INFORMATION
  Pop $R9
  System::Call 'kernel32::CreateProcessW(p 0, w R7, p 0, p 0, i 0, i 0, p 0, p 0, p R8, p R9) i .R0'
  ${If} $R0 = 0
    StrCpy $R0 "error"
  ${Else}
    System::Call '*$R9(p .R5, p .R6)'
    System::Call 'kernel32::WaitForSingleObject(p R5, i ${HELPER_WAIT}) i .R0'
    ${If} $R0 = ${WAIT_OBJECT_0}
      System::Call 'kernel32::GetExitCodeProcess(p R5, *i .R0)'
    ${Else}
      System::Call 'kernel32::TerminateProcess(p R5, i 1)'
      StrCpy $R0 "timeout"
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R5)'
    System::Call 'kernel32::CloseHandle(p R6)'
  ${EndIf}
  System::Free $R8
  System::Free $R9
FunctionEnd

Var InUse ; 1 when a program file is in use: every file then waits for the next restart
Var Pending ; 1 when an earlier run left work on the program folder for the next restart

; Sets $Pending to 1 when Windows still has to move or delete something of the program folder at
; the next restart (left by an earlier setup or uninstall while a program was in use): a file
; written now would be deleted or overwritten then, so this setup's files wait for the restart
; too, and their moves come after the earlier work. The list holds pairs of "\??\" paths.
Function CheckPendingAtRestart
  StrCpy $Pending 0
  StrCpy $R3 0
  System::Call 'advapi32::RegGetValueW(p ${HKEY_LOCAL_MACHINE}, w "${SESSION_MANAGER_KEY}", \
                w "PendingFileRenameOperations", i ${RRF_RT_REG_MULTI_SZ}, p 0, p 0, *i 0 R3) i .R4'
  ${If} $R4 <> 0
  ${OrIf} $R3 = 0
    Return
  ${EndIf}
  System::Alloc $R3
  Pop $R5
  System::Call 'advapi32::RegGetValueW(p ${HKEY_LOCAL_MACHINE}, w "${SESSION_MANAGER_KEY}", \
                w "PendingFileRenameOperations", i ${RRF_RT_REG_MULTI_SZ}, p 0, p R5, *i R3 R3) i .R4'
  ${If} $R4 = 0
    StrLen $R7 "$INSTDIR"
    IntPtrOp $R8 $R5 + $R3
    StrCpy $R6 $R5
    ${DoWhile} $R6 P< $R8
      System::Call 'kernel32::lstrlenW(p R6) i .R9'
      ; The folder itself, or a path inside it (not a folder whose name only begins the same).
      System::Call 'shlwapi::StrStrIW(p R6, w "$INSTDIR") p .R2'
      ${If} $R2 P<> 0
        IntPtrOp $R2 $R2 + $R7
        IntPtrOp $R2 $R2 + $R7
        System::Call '*$R2(&i2 .R2)'
        ${If} $R2 = 0
        ${OrIf} $R2 = 92
          StrCpy $Pending 1
        ${EndIf}
      ${EndIf}
      IntOp $R9 $R9 + 1
      IntOp $R9 $R9 * 2
      IntPtrOp $R6 $R6 + $R9
    ${Loop}
  ${EndIf}
  System::Free $R5
FunctionEnd

; Ends the running programs of this session, found by the file they run from (CloseRunning.exe),
; and waits up to five seconds for their files to be free. Programs of another user's session
; (fast user switching, or the signed-in user's when a deployment tool runs the setup as the
; system account) cannot be asked: their files stay in use.
Function CloseRunningPrograms
  InitPluginsDir
  File "/oname=$PLUGINSDIR\CloseRunning.exe" "${BIN}\CloseRunning.exe"
  StrCpy $R7 '"$PLUGINSDIR\CloseRunning.exe" "$INSTDIR"'
  Call RunHelper
  StrCpy $InUse 1
  ${If} $R0 == ${CLOSE_ALL_FREE}
    StrCpy $InUse 0
  ${EndIf}
  Call CheckPendingAtRestart
  ${If} $Pending = 1
    StrCpy $InUse 1
  ${EndIf}
FunctionEnd

; Puts one file in place. While a program file is in use, every file is written beside its target
; and moved over it at the next restart, so that old and new programs never run side by side.
!macro InstallFile NAME
  ${If} $InUse = 0
    File "${BIN}\${NAME}"
  ${Else}
    File "/oname=${NAME}.new" "${BIN}\${NAME}"
    System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${NAME}.new", w "$INSTDIR\${NAME}", \
                  i ${MOVEFILE_REPLACE_EXISTING}|${MOVEFILE_DELAY_UNTIL_REBOOT})'
  ${EndIf}
!macroend

!macro RemoveFile NAME
  ${If} $InUse = 0
    Delete "$INSTDIR\${NAME}"
  ${ElseIf} ${FileExists} "$INSTDIR\${NAME}"
    System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${NAME}", p 0, i ${MOVEFILE_DELAY_UNTIL_REBOOT})'
  ${EndIf}
!macroend

; Writes one line of the default settings (UTF-16LE, as Switch expects for Japanese text).
!macro Line TEXT
  FileWriteUTF16LE $9 "${TEXT}$\r$\n"
!macroend

Function WriteDefaultSettings
  IfFileExists "${SETTINGS_DIR}\Switch.ini" done
  FileOpen $9 "${SETTINGS_DIR}\Switch.ini" w
  FileWriteWord $9 0xFEFF
  !insertmacro Line "; Settings of Tovari Panelhop (display switcher): every setting at its default, with what it does."
  !insertmacro Line "; Every value is read anew each time it is used; intervals are in milliseconds."
  !insertmacro Line "[Option]"
  !insertmacro Line "; 1 writes the diagnostic log Switch.log beside this file."
  !insertmacro Line "DebugPrint=0"
  !insertmacro Line "; 1 touches no graphics driver: the displays come from the test sections described below,"
  !insertmacro Line "; and nothing is applied."
  !insertmacro Line "TestMode=0"
  !insertmacro Line "; 1 shows the hint on moving the sound output after a switch that involved HDMI."
  !insertmacro Line "ShowDlg=1"
  !insertmacro Line "; Time of the last switch, in seconds since 1970 (UTC); Switch writes it after each switch."
  !insertmacro Line "LastSwitch=0"
  !insertmacro Line "; 1 hides the two extended-desktop patterns of the LCD and an analogue monitor."
  !insertmacro Line "DSUB_Extend_MASK=0"
  !insertmacro Line "; 1 uses the wireless-display pictures and closes the WiDi application when leaving it."
  !insertmacro Line "WiDiSupport=0"
  !insertmacro Line "; 1 treats the analogue monitor as giving no DDC data."
  !insertmacro Line "FixedCloneMode=0"
  !insertmacro Line "; Windows' own display configuration, for PCs whose graphics driver is not ATI, Intel or NVIDIA"
  !insertmacro Line "; or lacks their interface: 1 uses it then, 2 always; 0 (also when absent) only the three."
  !insertmacro Line "DisplayConfigApi=1"
  !insertmacro Line "; Fixed resolution (width.height, four digits each) for an analogue monitor without DDC;"
  !insertmacro Line "; 0000.0000 means 1024 x 768."
  !insertmacro Line "ResolutionWhileNoneDDC1=0000.0000"
  !insertmacro Line "; Second choice, when the first is not available or refused; 0000.0000 means 800 x 600."
  !insertmacro Line "ResolutionWhileNoneDDC2=0000.0000"
  !insertmacro Line "; Wait after the overlay opens or after a key press before applying; 0 keeps the overlay up"
  !insertmacro Line "; until an icon is clicked or the mouse-move wait ends."
  !insertmacro Line "TimerInterval_Push=3000"
  !insertmacro Line "; Wait after a click on an icon before applying it (0 or less reads as the default)."
  !insertmacro Line "TimerInterval_Click=100"
  !insertmacro Line "; Wait before applying once the mouse has moved."
  !insertmacro Line "TimerInterval_MouseMove=12000"
  !insertmacro Line "; How often the mouse position is checked."
  !insertmacro Line "TimerInterval_GetCurPos=1000"
  !insertmacro Line "; How often the Windows projection chooser (Win+P) is looked for."
  !insertmacro Line "TimerInterval_CheckWinP=200"
  !insertmacro Line "; Wait after applying before the follow-up work (resolution, wireless display); 0 or less reads"
  !insertmacro Line "; as the default."
  !insertmacro Line "TimerInterval_Switch=4000"
  !insertmacro Line "; Wait before Switch ends (0 or less reads as the default)."
  !insertmacro Line "TimerInterval_NMEnd=100"
  !insertmacro Line "; How long the information dialog stays; 0 keeps it until OK is pressed."
  !insertmacro Line "TimerInterval_Info=5000"
  !insertmacro Line "; Interval of the retries that close the wireless-display application (0 or less reads as the"
  !insertmacro Line "; default)."
  !insertmacro Line "TimerInterval_RetryWC=1000"
  !insertmacro Line "; Seconds after a switch during which resolution icons are offered; 0 always."
  !insertmacro Line "TimerInterval_Resolution=0"
  !insertmacro Line "; Lists, empty until set:"
  !insertmacro Line "; [MASKResolutionLCD], keys 00 to 29: resolutions (WWWW.HHHH) never offered for the LCD alone."
  !insertmacro Line "; [MASKResolutionConnect], keys 00 to 29: the same for the LCD cloned with an analogue monitor."
  !insertmacro Line "; [ClassName] and [WindowName], keys 00 to 99: programs during which no switch is made, a window"
  !insertmacro Line "; class and/or title under the same key; the list ends at the first key empty in both."
  !insertmacro Line "; Test mode: [ConnectedDispArray] Display0 to Display3, the display of each slot (0 none, 1 LCD,"
  !insertmacro Line "; 2 D-SUB, 3 TV, 4 HDMI); [ActiveDispConfig] DisplayConfig, the active arrangement (1 extended,"
  !insertmacro Line "; 2 clone, 3 single); [ActiveDispArray] Display0 and Display1, the slots of the active displays."
  !insertmacro Line "[Hotkey]"
  !insertmacro Line "; The key Panelhop Key registers, e.g. Win+Shift+F3, Ctrl+Shift+F9 (not F12, which Windows"
  !insertmacro Line "; keeps for the debugger). After a change, start Panelhop Key again from the Start menu."
  !insertmacro Line "Key=${DEFAULT_HOTKEY}"
  FileClose $9
done:
FunctionEnd

Section "$(ProgramsSection)" SecPrograms
  SectionIn RO
  SetRegView 64
  Call CloseRunningPrograms

  SetOutPath "$INSTDIR"
  !insertmacro InstallFile "Switch.exe"
  !insertmacro InstallFile "Pivra.exe"
  !insertmacro InstallFile "Uninstall.exe"

  CreateDirectory "$DOCUMENTS\Tovari"
  CreateDirectory "${SETTINGS_DIR}"
  Call WriteDefaultSettings

  WriteRegStr HKLM "${RUN_KEY}" "Pivra" '"$INSTDIR\Pivra.exe"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Switch.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "$(SenderSection)" SecSender
  !insertmacro InstallFile "PanelhopKey.exe"
  WriteRegStr HKLM "${RUN_KEY}" "PanelhopKey" '"$INSTDIR\PanelhopKey.exe"'
  ; Started again, a running Panelhop Key reads Key anew.
  CreateShortcut "${SENDER_SHORTCUT}" "$INSTDIR\PanelhopKey.exe" "" "" "" SW_SHOWNORMAL "" "$(SenderShortcut)"
SectionEnd

; Panelhop Key left out: an earlier installation's goes. The size Windows shows is that of the
; programs in the folder.
Section "-Choices"
  ${IfNot} ${SectionIsSelected} ${SecSender}
    !insertmacro RemoveFile "PanelhopKey.exe"
    DeleteRegValue HKLM "${RUN_KEY}" "PanelhopKey"
    Delete "${SENDER_SHORTCUT}"
  ${EndIf}
  ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $2 $3 $4
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $2
SectionEnd

; Last, once every file and entry is in place: the programs start with the logged-on user's own
; rights through the user's shell, never with the installer's (elevated, or the system account's
; in a silent deployment, when they start at the next logon instead).
Section "-Start"
  ${If} $InUse = 1
    SetRebootFlag true
    StrCpy $1 "$(InUseReplaced)"
    ${If} $Pending = 1
      StrCpy $1 "$(PendingReplaced)"
    ${EndIf}
    DetailPrint "$1"
    MessageBox MB_OK|MB_ICONINFORMATION "$1" /SD IDOK
    SetErrorLevel ${ERROR_SUCCESS_REBOOT_REQUIRED}
    Return
  ${EndIf}
  InitPluginsDir
  File "/oname=$PLUGINSDIR\UserStart.exe" "${BIN}\UserStart.exe"
  StrCpy $1 '"$INSTDIR\Pivra.exe"'
  ${If} ${SectionIsSelected} ${SecSender}
    StrCpy $1 '$1 "$INSTDIR\PanelhopKey.exe"'
  ${EndIf}
  StrCpy $R7 '"$PLUGINSDIR\UserStart.exe" $1'
  Call RunHelper
  ${If} $R0 == ${START_NO_ANSWER}
  ${OrIf} $R0 == "timeout"
    DetailPrint "$(ShellNoAnswer)"
  ${ElseIf} $R0 != ${START_DONE}
    DetailPrint "$(StartAtLogon)"
  ${EndIf}
SectionEnd

Function .onInit
  ; With UAC on, Windows has elevated the setup before it starts. With UAC off, a standard user's
  ; setup runs with that user's rights, and every write to Program Files and HKLM would fail part
  ; of the way; so it stops here, before anything changes, as a silent setup does too.
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "$(NeedsAdmin)" /SD IDOK
    SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
    Quit
  ${EndIf}
  SetShellVarContext all
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOPANELHOPKEY" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecSender}
  ${EndIf}
FunctionEnd
