; The Windows installer of Condora: the station and the examiner's console,
; with everything they load, into Program Files; a Start-menu folder; an entry
; in the system's list of installed programs; the station's settings file
; c:\param.ini when there is none; the station's link with the console and
; its administrator code, when the administrator gives them. The uninstaller
; removes what was installed, file by file, and leaves the centre's data: the
; settings file, the records, the administrator code, the link's key,
; whatever the programs wrote.
;
; Installed over an older version, it first runs that version's own
; uninstaller, which removes exactly what that version put in (a file it had
; and this one has not, a stale plugin DLL, does not stay behind), and keeps
; the centre's data as an uninstall does. Neither installs nor uninstalls
; while one of the programs runs.
;
; Made by scripts/build-windows.sh:
;   makensis -DVERSION=2.0 -DVERSION_WIN=2.0.0.0 -DSTAGE=<folder of the files>
;            -DOUTFILE=<setup.exe> -DFILES=<install list> -DUNFILES=<uninstall
;            list> -DSIZE_KB=<n> -DICON=<station icon> condora-setup.nsi
;
; Its command line: /S installs or uninstalls silently, /D=<folder> (last)
; chooses the folder. For a silent install, /LINKKEY=<file> turns the
; station's link with a console on with that key file (/CONSOLES=<addresses>
; adds the consoles' addresses beyond this machine), /NOLINK turns it off
; (otherwise an upgrade keeps it as it was), and /ADMINCODE-FROM-STDIN reads
; the administrator code from the installer's standard input: never a
; secret on a command line.

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS Win10
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "nsDialogs.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "x64.nsh"

!define PRODUCT "Condora"
!define PUBLISHER "Condora"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Condora"
!define PRODUCT_KEY "Software\Condora"
!define SETTINGS_FILE "C:\param.ini"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${PRODUCT_KEY}" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_WIN}"
VIAddVersionKey /LANG=1036 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1036 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "© 2026 ${PUBLISHER}"

Var OldDir           ; the folder of the version installed before, if any
Var OldVersion
Var DataDir          ; C:\ProgramData\Condora: the code's hash, the link's key
Var LinkOn           ; 1: the Start-menu shortcut starts the station with its link
Var KeySource        ; the key file the administrator chose
Var Consoles         ; the consoles' addresses beyond this machine, if any
Var AdminCode        ; the code typed, kept only until it is handed over
Var CodeFromStdin    ; 1: the code comes from the installer's standard input
Var LinkCheck
Var KeyField
Var KeyBrowse
Var ConsolesField
Var CodeField
Var CodeAgainField

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
Page custom LinkPage LinkPageLeave
Page custom CodePage CodePageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

; --- A program of Condora running -------------------------------------------

; Sets $R9 to the name of a running program of Condora, "" when none: the
; system's list of processes, by their program's file name (an older
; version's programs too, whatever their folder).
!macro FIND_RUNNING_PROGRAM un
Function ${un}FindRunningProgram
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $R9 ""
  ; TH32CS_SNAPPROCESS
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0'
  ${If} $0 P<> -1
  ${AndIf} $0 P<> 0
    ; PROCESSENTRY32W: 568 bytes on 64-bit Windows, the file name at 44.
    System::Alloc 568
    Pop $1
    System::Call '*$1(i 568)'
    System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
    ${DoWhile} $2 <> 0
      IntPtrOp $4 $1 + 44
      System::Call '*$4(&w260 .r3)'
      ${If} $3 == "condora.exe"
      ${OrIf} $3 == "condora-console.exe"
        StrCpy $R9 $3
        ${Break}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
    ${Loop}
    System::Free $1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Waits until no program of Condora runs, asking to close it; gives up (the
; installation or the removal is then cancelled) when the administrator
; says so, and at once when silent.
Function ${un}RefuseWhileRunning
  check:
  Call ${un}FindRunningProgram
  StrCmp $R9 "" done
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R9 est ouvert. Fermez la station et la console de l'examinateur, puis cliquez sur Réessayer." /SD IDCANCEL IDRETRY check
  DetailPrint "Annulé : $R9 est ouvert, rien n'a été changé"
  Abort "$R9 est ouvert : rien n'a été changé."
  done:
FunctionEnd
!macroend
!insertmacro FIND_RUNNING_PROGRAM ""
!insertmacro FIND_RUNNING_PROGRAM "un."

; --- Start --------------------------------------------------------------------

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Condora demande une version 64 bits de Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
  StrCpy $DataDir "$APPDATA\${PRODUCT}"

  ; The version installed before: its folder, and the link as it had it.
  ReadRegStr $OldDir HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $OldVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegDWORD $LinkOn HKLM "${PRODUCT_KEY}" "ExaminerLink"
  ReadRegStr $Consoles HKLM "${PRODUCT_KEY}" "ExaminerAllow"
  ${If} $LinkOn == 1
  ${AndIf} ${FileExists} "$DataDir\examiner.key"
    StrCpy $KeySource "$DataDir\examiner.key"
  ${Else}
    StrCpy $LinkOn 0
  ${EndIf}
  ${If} $OldVersion != ""
    ${VersionCompare} "$OldVersion" "${VERSION}" $0
    ${If} $0 == 1
      MessageBox MB_YESNO|MB_ICONQUESTION "Condora $OldVersion, plus récent, est installé. Le remplacer par la version ${VERSION} ?" /SD IDNO IDYES replace_newer
      Abort
      replace_newer:
    ${EndIf}
  ${EndIf}

  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LINKKEY=" $R1
  ${IfNot} ${Errors}
    StrCpy $LinkOn 1
    StrCpy $KeySource $R1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CONSOLES=" $R1
  ${IfNot} ${Errors}
    StrCpy $Consoles $R1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NOLINK" $R1
  ${IfNot} ${Errors}
    StrCpy $LinkOn 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/ADMINCODE-FROM-STDIN" $R1
  ${IfNot} ${Errors}
    StrCpy $CodeFromStdin 1
  ${EndIf}
  ${If} ${Silent}
  ${AndIf} $LinkOn == 1
  ${AndIfNot} ${FileExists} $KeySource
    MessageBox MB_ICONSTOP "Le fichier de clé $KeySource est introuvable." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; --- The administrator's questions ----------------------------------------------

Function LinkPage
  !insertmacro MUI_HEADER_TEXT "Liaison avec la console" "La station est-elle pilotée depuis la console de l'examinateur ?"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckBox} 0 0 100% 12u "Cette station est pilotée depuis la console de l'examinateur"
  Pop $LinkCheck
  ${NSD_CreateLabel} 0 18u 100% 28u "Le fichier de clé de la liaison, fait par la console (« Réglages… » ou condora-console --new-examiner-key) : il est copié dans $DataDir, que seuls les administrateurs peuvent modifier."
  Pop $0
  ${NSD_CreateText} 0 48u 78% 13u "$KeySource"
  Pop $KeyField
  ${NSD_CreateBrowseButton} 80% 47u 20% 15u "Parcourir…"
  Pop $KeyBrowse
  ${NSD_CreateLabel} 0 70u 100% 20u "Adresses des consoles sur le réseau, séparées par des virgules (vide : la console est sur cette machine) :"
  Pop $0
  ${NSD_CreateText} 0 92u 100% 13u "$Consoles"
  Pop $ConsolesField
  ${NSD_OnClick} $LinkCheck OnLinkClick
  ${NSD_OnClick} $KeyBrowse BrowseKey
  ${If} $LinkOn == 1
    ${NSD_Check} $LinkCheck
  ${EndIf}
  Call LinkToggled
  nsDialogs::Show
FunctionEnd

Function OnLinkClick
  Pop $0  ; the control
  Call LinkToggled
FunctionEnd

Function LinkToggled
  ${NSD_GetState} $LinkCheck $0
  ${If} $0 == ${BST_CHECKED}
    EnableWindow $KeyField 1
    EnableWindow $KeyBrowse 1
    EnableWindow $ConsolesField 1
  ${Else}
    EnableWindow $KeyField 0
    EnableWindow $KeyBrowse 0
    EnableWindow $ConsolesField 0
  ${EndIf}
FunctionEnd

Function BrowseKey
  Pop $0
  ${NSD_GetText} $KeyField $0
  nsDialogs::SelectFileDialog open "$0" "Tous les fichiers|*.*"
  Pop $0
  ${If} $0 != ""
    ${NSD_SetText} $KeyField $0
  ${EndIf}
FunctionEnd

Function LinkPageLeave
  ${NSD_GetState} $LinkCheck $0
  ${If} $0 != ${BST_CHECKED}
    StrCpy $LinkOn 0
    Return
  ${EndIf}
  ${NSD_GetText} $KeyField $KeySource
  ${If} $KeySource == ""
  ${OrIfNot} ${FileExists} $KeySource
    MessageBox MB_ICONEXCLAMATION "Choisissez le fichier de clé de la liaison, fait par la console."
    Abort
  ${EndIf}
  ${NSD_GetText} $ConsolesField $Consoles
  ; Addresses only: digits, hexadecimal letters, dots, colons and commas.
  ${StrFilter} "$Consoles" "1" ".:,abcdefABCDEF" "" $0
  ${If} $0 != $Consoles
    MessageBox MB_ICONEXCLAMATION "Donnez les adresses IP des consoles, séparées par des virgules (par exemple 192.168.1.20)."
    Abort
  ${EndIf}
  StrCpy $LinkOn 1
FunctionEnd

Function CodePage
  !insertmacro MUI_HEADER_TEXT "Code administrateur" "Le code qui ouvre les réglages de la station"
  nsDialogs::Create 1018
  Pop $0
  ${If} ${FileExists} "$DataDir\station.ini"
    StrCpy $1 "Laissez vide pour garder le code actuel."
  ${Else}
    StrCpy $1 "Laissé vide, les réglages restent fermés jusqu'à ce qu'un administrateur donne le code (condora --set-admin-code)."
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 36u "Quatre chiffres. Le code n'est gardé que haché, dans $DataDir\station.ini, lisible par la station et modifiable par les seuls administrateurs. $1"
  Pop $0
  ${NSD_CreateLabel} 0 42u 30% 12u "Code :"
  Pop $0
  ${NSD_CreatePassword} 32% 40u 30% 13u ""
  Pop $CodeField
  ${NSD_CreateLabel} 0 60u 30% 12u "Confirmation :"
  Pop $0
  ${NSD_CreatePassword} 32% 58u 30% 13u ""
  Pop $CodeAgainField
  ${NSD_SetFocus} $CodeField
  nsDialogs::Show
FunctionEnd

Function CodePageLeave
  ${NSD_GetText} $CodeField $0
  ${NSD_GetText} $CodeAgainField $1
  ${If} $0 != $1
    MessageBox MB_ICONEXCLAMATION "Les deux codes ne sont pas les mêmes."
    Abort
  ${EndIf}
  ${If} $0 != ""
    StrLen $2 $0
    ${StrFilter} "$0" "1" "" "" $3
    ${If} $2 != 4
    ${OrIf} $3 != $0
      MessageBox MB_ICONEXCLAMATION "Le code administrateur a exactement quatre chiffres."
      Abort
    ${EndIf}
  ${EndIf}
  StrCpy $AdminCode $0
  StrCpy $0 ""
  StrCpy $1 ""
FunctionEnd

; --- What the installation does --------------------------------------------------

; The settings file lies at the root of drive C:, where a standard user may
; not create a file: made here, empty (the station reads its defaults), with
; a list of rights that lets the machine's users change it (SYSTEM and the
; administrators in full, the Users group read and write, not inherited from
; C:\). A file already there is the centre's: never replaced nor changed.
Function MakeSettingsFile
  ${If} ${FileExists} "${SETTINGS_FILE}"
    DetailPrint "${SETTINGS_FILE} existe déjà : gardé tel quel"
    Return
  ${EndIf}
  ClearErrors
  FileOpen $0 "${SETTINGS_FILE}" w
  ${If} ${Errors}
    DetailPrint "${SETTINGS_FILE} ne peut pas être créé"
    MessageBox MB_ICONEXCLAMATION "Le fichier de réglages ${SETTINGS_FILE} ne peut pas être créé. La station le créera à son premier enregistrement si l'utilisateur en a le droit." /SD IDOK
    Return
  ${EndIf}
  FileClose $0
  Push "${SETTINGS_FILE}"
  Push "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1301bf;;;BU)"
  Call SetRights
  Pop $2
  ${If} $2 != 0
    DetailPrint "${SETTINGS_FILE} créé, modifiable par les utilisateurs de la machine"
  ${Else}
    DetailPrint "${SETTINGS_FILE} créé ; ses droits n'ont pas pu être donnés aux utilisateurs"
  ${EndIf}
FunctionEnd

; Gives a file or folder the list of rights of an SDDL text. Takes the path
; and the text on the stack (the text on top); leaves 0 there on failure.
Function SetRights
  Exch $1  ; the rights
  Exch
  Exch $0  ; the path
  Push $2
  Push $3
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w r1, i 1, *p .r2, p 0) i .r3'
  ${If} $3 != 0
    ; DACL_SECURITY_INFORMATION
    System::Call 'advapi32::SetFileSecurityW(w r0, i 4, p r2) i .r3'
    System::Call 'kernel32::LocalFree(p r2)'
  ${EndIf}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Exch
  Pop $1
  Exch $0
FunctionEnd

; The folder of the station's machine-wide data: the code's hash and the
; link's key, which the station reads under any account and only the
; administrators may change (SYSTEM and the administrators in full, the
; Users group read, not inherited from C:\ProgramData, where any user may
; create files).
Function MakeDataFolder
  CreateDirectory "$DataDir"
  Push "$DataDir"
  Push "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
  Call SetRights
  Pop $0
  ${If} $0 == 0
    DetailPrint "$DataDir : ses droits n'ont pas pu être réservés aux administrateurs"
  ${EndIf}
FunctionEnd

; The link's key, copied beside the code's hash, where the shortcut names it.
Function InstallLinkKey
  ${If} $LinkOn != 1
    Return
  ${EndIf}
  ${If} $KeySource != "$DataDir\examiner.key"
    ClearErrors
    CopyFiles /SILENT "$KeySource" "$DataDir\examiner.key"
    ${If} ${Errors}
      DetailPrint "La clé de la liaison n'a pas pu être copiée de $KeySource"
      MessageBox MB_ICONEXCLAMATION "La clé de la liaison n'a pas pu être copiée de $KeySource : la station démarrera sans sa liaison." /SD IDOK
      StrCpy $LinkOn 0
      Return
    ${EndIf}
  ${EndIf}
  DetailPrint "Liaison avec la console : clé dans $DataDir\examiner.key"
FunctionEnd

; Runs "condora.exe --set-admin-code", hidden, its standard input the handle
; on top of the stack, its output shown in the details; leaves its exit
; status on the stack (-1 when it could not start).
Function RunSetAdminCode
  Exch $0  ; the standard input
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  ; The output, through a pipe of its own: a few lines, read once it ends.
  System::Call 'kernel32::CreatePipe(*p .r1, *p .r2, p 0, i 0) i .r3'
  System::Call 'kernel32::SetHandleInformation(p r2, i 1, i 1)'
  System::Call 'kernel32::SetHandleInformation(p r0, i 1, i 1)'
  ; STARTUPINFOW (104 bytes on 64-bit Windows): the flags at 60, the
  ; standard handles at 80, 88 and 96; no window (wShowWindow 0).
  System::Alloc 104
  Pop $3
  System::Call '*$3(i 104)'
  IntPtrOp $4 $3 + 60
  System::Call '*$4(i 0x101)'
  IntPtrOp $4 $3 + 80
  System::Call '*$4(p r0, p r2, p r2)'
  ; PROCESS_INFORMATION: the process and thread handles first.
  System::Alloc 24
  Pop $4
  StrCpy $6 '"$INSTDIR\condora.exe" --set-admin-code'
  System::Call 'kernel32::CreateProcessW(w "$INSTDIR\condora.exe", w r6, p 0, p 0, i 1, i 0x08000000, p 0, w "$INSTDIR", p r3, p r4) i .r5'
  System::Call 'kernel32::CloseHandle(p r2)'
  ${If} $5 == 0
    StrCpy $7 -1
  ${Else}
    System::Call '*$4(p .r5, p .r6)'
    System::Call 'kernel32::WaitForSingleObject(p r5, i 60000)'
    System::Call 'kernel32::GetExitCodeProcess(p r5, *i .r7)'
    System::Call 'kernel32::CloseHandle(p r5)'
    System::Call 'kernel32::CloseHandle(p r6)'
    ; Its output is UTF-8.
    System::Alloc 2048
    Pop $5
    System::Call 'kernel32::ReadFile(p r1, p r5, i 1023, *i .r6, p 0) i .r2'
    ${If} $2 <> 0
    ${AndIf} $6 > 0
      System::Alloc 4096
      Pop $2
      System::Call 'kernel32::MultiByteToWideChar(i 65001, i 0, p r5, i r6, p r2, i 2047) i .r6'
      System::Call '*$2(&w2048 .r6)'
      System::Free $2
      DetailPrint "$6"
    ${EndIf}
    System::Free $5
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p r1)'
  System::Free $3
  System::Free $4
  StrCpy $0 $7
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The administrator code: handed to the station through a pipe (or the
; installer's own standard input), which stores its salted hash; the code
; itself is written nowhere.
Function InstallAdminCode
  ${If} $CodeFromStdin == 1
    System::Call 'kernel32::GetStdHandle(i -10) p .r0'
    ${If} $0 P= 0
    ${OrIf} $0 P= -1
      DetailPrint "Pas d'entrée standard : le code administrateur n'est pas donné"
      SetErrorLevel 1
      Return
    ${EndIf}
    Push $0
  ${ElseIf} $AdminCode != ""
    System::Call 'kernel32::CreatePipe(*p .r0, *p .r1, p 0, i 0) i .r2'
    System::Call 'kernel32::WriteFile(p r1, m "$AdminCode$\r$\n", i 6, *i .r2, p 0)'
    System::Call 'kernel32::CloseHandle(p r1)'
    StrCpy $AdminCode ""
    Push $0
  ${Else}
    Return
  ${EndIf}
  Call RunSetAdminCode
  Pop $1
  ${If} $CodeFromStdin != 1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  ${If} $1 != 0
    DetailPrint "Le code administrateur n'a pas été enregistré (code de sortie $1)"
    MessageBox MB_ICONEXCLAMATION "Le code administrateur n'a pas été enregistré. Donnez-le plus tard : condora --set-admin-code, dans une invite de commandes ouverte en administrateur." /SD IDOK
    SetErrorLevel 1
  ${EndIf}
FunctionEnd

Section "Condora" SecMain
  SectionIn RO
  SetShellVarContext all
  Call RefuseWhileRunning

  ; An older version: its own uninstaller removes what it put in.
  ${If} $OldDir != ""
  ${AndIf} ${FileExists} "$OldDir\uninstall.exe"
    DetailPrint "Retrait de Condora $OldVersion (les fichiers de sa propre liste)"
    ClearErrors
    ExecWait '"$OldDir\uninstall.exe" /S _?=$OldDir' $0
    ${If} ${Errors}
    ${OrIf} $0 != 0
      MessageBox MB_ICONSTOP "Condora $OldVersion n'a pas pu être retiré (code $0) : rien n'a été installé." /SD IDOK
      Abort "Condora $OldVersion n'a pas pu être retiré."
    ${EndIf}
    Delete "$OldDir\uninstall.exe"
    RMDir "$OldDir"
  ${EndIf}

  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  Call MakeDataFolder
  Call InstallLinkKey
  ${If} $LinkOn == 1
    StrCpy $0 `--examiner-link --examiner-key "$DataDir\examiner.key"`
    ${If} $Consoles != ""
      StrCpy $0 "$0 --examiner-allow $Consoles"
    ${EndIf}
  ${Else}
    StrCpy $0 ""
  ${EndIf}
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Condora.lnk" "$INSTDIR\condora.exe" "$0" \
    "$INSTDIR\condora.exe" 0 SW_SHOWNORMAL "" "Tests psychotechniques d'aptitude à la conduite"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Condora Console.lnk" "$INSTDIR\condora-console.exe" "" \
    "$INSTDIR\condora-console.exe" 0 SW_SHOWNORMAL "" "La console de l'examinateur"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Désinstaller Condora.lnk" "$INSTDIR\uninstall.exe"

  Call MakeSettingsFile
  Call InstallAdminCode

  WriteRegStr HKLM "${PRODUCT_KEY}" "InstallDir" "$INSTDIR"
  WriteRegDWORD HKLM "${PRODUCT_KEY}" "ExaminerLink" $LinkOn
  WriteRegStr HKLM "${PRODUCT_KEY}" "ExaminerAllow" "$Consoles"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\condora.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Exactly the installed files, then their folders when they are empty: a
; file the programs or the centre put there stays, with its folder.
Section "Uninstall"
  SetShellVarContext all
  Call un.RefuseWhileRunning
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\Condora.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Condora Console.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Désinstaller Condora.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${PRODUCT_KEY}"
SectionEnd
