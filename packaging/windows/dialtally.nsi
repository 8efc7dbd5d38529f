; The Windows installer: makensis -DVERSION=2.1 -DARCH=x64|x86 -DSTAGE=DIR -DOUTFILE=FILE
; STAGE holds bin\ (the program, its DLLs and plugins) and share\dialtally\ (the shipped texts
; and help), the layout by which the program knows it is installed: it then keeps its data in
; %LOCALAPPDATA%\dialtally, copying the shipped texts in when absent. The uninstaller removes
; what was installed and the login Run value, never the user's data.
; The 64-bit installer is a 64-bit program itself, so that it runs where no 32-bit program
; can (a 64-bit Windows without its 32-bit layer); the 32-bit one stays a 32-bit Unicode stub.
!if ${ARCH} == "x64"
Target amd64-unicode
!else
Unicode true
!endif
!include "x64.nsh"

!define PRODUCT "Dialtally"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Dialtally"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
!if ${ARCH} == "x64"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "The Dialtally developers"
VIAddVersionKey "LegalCopyright" "The Dialtally developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
!if ${ARCH} == "x64"
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "This is the 64-bit ${PRODUCT}; this Windows is 32-bit." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
!endif
    SetShellVarContext all
FunctionEnd

Function un.onInit
!if ${ARCH} == "x64"
    SetRegView 64
!endif
    SetShellVarContext all
FunctionEnd

Section "Dialtally"
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\bin\dialtally.exe" "" \
        "$INSTDIR\bin\dialtally.exe" 0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Dialtally developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "http://dialtally.example"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\dialtally.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
    ; Only what was installed: the user's log and settings live in their own profile.
    DeleteRegValue HKCU "${RUN_KEY}" "dialtally"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    RMDir /r "$INSTDIR\bin"
    RMDir /r "$INSTDIR\share\dialtally"
    RMDir "$INSTDIR\share"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
