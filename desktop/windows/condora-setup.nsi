; The Windows installer of Condora: the station and the examiner's console,
; with everything they load, into Program Files; a Start-menu folder; an entry
; in the system's list of installed programs; the station's settings file
; c:\param.ini when there is none. The uninstaller removes what was
; installed, file by file, and leaves the centre's data: the settings file,
; the records, whatever the programs wrote.
;
; Made by scripts/build-windows.sh:
;   makensis -DVERSION=2.0 -DSTAGE=<folder of the files> -DOUTFILE=<setup.exe>
;            -DFILES=<install list> -DUNFILES=<uninstall list> -DSIZE_KB=<n>
;            -DICON=<station icon> condora-setup.nsi
; /S installs or uninstalls silently, /D=<folder> (last) chooses the folder.

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS Win10
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "Condora"
!define PUBLISHER "Condora"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Condora"
!define SETTINGS_FILE "C:\param.ini"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "Software\${PRODUCT}" "InstallDir"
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

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Condora demande une version 64 bits de Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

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
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1301bf;;;BU)", i 1, *p .r1, p 0) i .r0'
  ${If} $0 != 0
    ; DACL_SECURITY_INFORMATION
    System::Call 'advapi32::SetFileSecurityW(w "${SETTINGS_FILE}", i 4, p r1) i .r2'
    System::Call 'kernel32::LocalFree(p r1)'
  ${Else}
    StrCpy $2 0
  ${EndIf}
  ${If} $2 != 0
    DetailPrint "${SETTINGS_FILE} créé, modifiable par les utilisateurs de la machine"
  ${Else}
    DetailPrint "${SETTINGS_FILE} créé ; ses droits n'ont pas pu être donnés aux utilisateurs"
  ${EndIf}
FunctionEnd

Section "Condora" SecMain
  SectionIn RO
  SetShellVarContext all
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Condora.lnk" "$INSTDIR\condora.exe" "" \
    "$INSTDIR\condora.exe" 0 SW_SHOWNORMAL "" "Tests psychotechniques d'aptitude à la conduite"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Condora Console.lnk" "$INSTDIR\condora-console.exe" "" \
    "$INSTDIR\condora-console.exe" 0 SW_SHOWNORMAL "" "La console de l'examinateur"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Désinstaller Condora.lnk" "$INSTDIR\uninstall.exe"

  Call MakeSettingsFile

  WriteRegStr HKLM "Software\${PRODUCT}" "InstallDir" "$INSTDIR"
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
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\Condora.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Condora Console.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Désinstaller Condora.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\${PRODUCT}"
SectionEnd
