; Setup program of radaruv Ruro for Windows: a per-user install that needs no
; administrator, since a school laptop's teacher rarely has the password.
; Build it with scripts/installer.sh, or by hand:
;   makensis -DVERSION=0.1.0 -DINPUT_DIR=build/windows \
;            -DOUTFILE=build/installer/radaruv-ruro-setup-0.1.0.exe windows/installer.nsi
; Optional: -DWEBVIEW2_LICENSE=<LICENSE.txt of the WebView2 package> (shipped as a file),
;           -DLICENSE_FILE=<text shown on a license page>,
;           -DEXTRA_FILE=<name of one more file of INPUT_DIR to install>.
; Relative paths are relative to this folder (makensis changes into it).

Unicode true
; The program is x64 only, and Debian's Wine runs no 32-bit code without wine32.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION
  !error "VERSION is required: -DVERSION=x.y.z"
!endif
!ifndef INPUT_DIR
  !error "INPUT_DIR is required: the folder holding radaruv-ruro.exe and WebView2Loader.dll"
!endif
!ifndef OUTFILE
  !define OUTFILE "radaruv-ruro-setup-${VERSION}.exe"
!endif
!ifndef ICON
  !define ICON "../desktop/radaruv-ruro.ico"
!endif

!define PRODUCT "radaruv Ruro"
!define PUBLISHER "radaruv"
!define EXE "radaruv-ruro.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\radaruv-ruro"
; The class the program registers for its main window.
!define WINDOW_CLASS "radaruv-ruro-window"
!define SHORTCUT "${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade lands where the earlier version is, even if the school chose another folder.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!ifdef LICENSE_FILE
  !insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!endif
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} will be removed from the folder below. The school's data (in %APPDATA%\radaruv-ruro) is kept."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (C) ${PUBLISHER}"

; Where the installed version lives, empty when there is none.
Var OldDir
; The folder whose program must not be running; set before calling CloseProgram.
Var ProgramDir

; A running program holds its exe open, so overwriting or deleting it would fail half-way:
; ask to close it first. Its window answers FindWindow; in browser mode there is no such
; window, but the exe then cannot be opened for writing. Silent runs give up (exit code 2).
!macro CLOSE_PROGRAM un
Function ${un}CloseProgram
  retry:
    FindWindow $0 "${WINDOW_CLASS}"
    StrCmp $0 0 0 running
    IfFileExists "$ProgramDir\${EXE}" 0 done
    ClearErrors
    FileOpen $0 "$ProgramDir\${EXE}" a
    IfErrors running
    FileClose $0
    Goto done
  running:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is running. Close its window, then choose Retry." \
      /SD IDCANCEL IDRETRY retry
    DetailPrint "${PRODUCT} is running; setup stopped."
    SetErrorLevel 2
    Abort
  done:
FunctionEnd
!macroend
!insertmacro CLOSE_PROGRAM ""
!insertmacro CLOSE_PROGRAM "un."

Section "${PRODUCT} (required)" SecProgram
  SectionIn RO

  ${If} $OldDir != ""
    StrCpy $ProgramDir $OldDir
    Call CloseProgram
    ; The earlier version's own uninstaller knows its files, including ones this version
    ; no longer ships. _?= runs it in place so ExecWait waits for it; /upgrade keeps the
    ; web view's cache.
    DetailPrint "Removing the installed version from $OldDir"
    ExecWait '"$OldDir\uninstall.exe" /S /upgrade _?=$OldDir' $0
    ${If} $0 != 0
      DetailPrint "The earlier uninstaller returned $0; its files are overwritten instead."
    ${EndIf}
    Delete "$OldDir\uninstall.exe"
    RMDir "$OldDir"
  ${EndIf}
  StrCpy $ProgramDir $INSTDIR
  Call CloseProgram

  SetOutPath "$INSTDIR"
  File "${INPUT_DIR}/${EXE}"
  File "${INPUT_DIR}/WebView2Loader.dll"
!ifdef WEBVIEW2_LICENSE
  File "/oname=WebView2Loader-LICENSE.txt" "${WEBVIEW2_LICENSE}"
!endif
!ifdef EXTRA_FILE
  File "${INPUT_DIR}/${EXTRA_FILE}"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Section "Desktop shortcut" SecDesktop
  CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
SectionEnd

Function .onInit
  SetShellVarContext current
  ReadRegStr $OldDir HKCU "${UNINST_KEY}" "InstallLocation"
  ${If} $OldDir != ""
  ${AndIfNot} ${FileExists} "$OldDir\uninstall.exe"
    StrCpy $OldDir ""
  ${EndIf}
  ; An upgrade keeps the school's choice: no desktop shortcut if they had removed it.
  ${If} $OldDir != ""
  ${AndIfNot} ${FileExists} "$DESKTOP\${SHORTCUT}"
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; Only what the installer put down goes: never %APPDATA%\radaruv-ruro (the school's
; data), and of %LOCALAPPDATA%\radaruv-ruro only the web view's cache.
Section "Uninstall"
  StrCpy $ProgramDir $INSTDIR
  Call un.CloseProgram

  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2Loader-LICENSE.txt"
!ifdef EXTRA_FILE
  Delete "$INSTDIR\${EXTRA_FILE}"
!endif
  ; WebView2's default cache folder, should the program ever run without its own.
  RMDir /r "$INSTDIR\${EXE}.WebView2"
  Delete "$INSTDIR\uninstall.exe"
  ; Not /r: a folder the school chose may hold other things.
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"

  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/upgrade" $1
  ${If} ${Errors}
    RMDir /r "$LOCALAPPDATA\radaruv-ruro\WebView2"
  ${EndIf}

  ; An uninstaller left in some other folder must not orphan the real install's entry.
  ReadRegStr $0 HKCU "${UNINST_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey HKCU "${UNINST_KEY}"
  ${EndIf}
SectionEnd
