; The Windows installer: the zip's files in the user's own programs folder, a Start-menu entry
; with the show's icon, and an uninstaller listed in Windows' installed programs. It installs
; for the user alone and needs no administrator; the entry starts the show in its own folder,
; which the user can write, so F12's pictures land beside the programs. Made by
; scripts/build-windows.sh, which passes VERSION, STAGE (the zip's files), ICON and OUTFILE.
Unicode true
SetCompressor /SOLID lzma
!include "MUI2.nsh"

Name "Vexaline ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vexaline"
RequestExecutionLevel user
; No time or path of the build machine in the installer.
SetDateSave off
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vexaline"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Vexaline"
VIAddVersionKey "FileDescription" "Vexaline ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "2026 The Vexaline developers (MIT licence)"

Section "Vexaline"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  File "/oname=vexaline.ico" "${ICON}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Vexaline.lnk" "$INSTDIR\vexaline.exe" "" "$INSTDIR\vexaline.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vexaline"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vexaline.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Vexaline.lnk"
  RMDir /r "$INSTDIR\data"
  RMDir /r "$INSTDIR\font"
  Delete "$INSTDIR\vexaline.exe"
  Delete "$INSTDIR\vexaline-capture.exe"
  Delete "$INSTDIR\vexaline.ico"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\LICENSES.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
