; The Windows installer of Veltrana, for makensis (Debian's nsis). make_installer.cmake runs it
; with VERSION, PUBLISHER, SOURCE (the source tree), OUTFILE and COMPONENTS, the macros that
; install and remove the files of each part of the Windows tree.
;
; Command line (each also for silent installs, /S):
;   /ALLUSERS /CURRENTUSER     for everyone (administrator rights) or just this user
;   /D=FOLDER                  veltrana-host's folder, the last option as NSIS wants it
;   /VST2DIR=FOLDER /VST2DIR32=FOLDER
;                              the VST 2 folders for 64-bit and 32-bit hosts
;   /COMPONENTS=a,b,...        the parts to install, of: vst3 clap vst2 vst2-x86 host path
; An install over an earlier one keeps its mode, folders and parts unless told otherwise.

Unicode true
ManifestDPIAware true
RequestExecutionLevel highest
SetCompressor /SOLID lzma
; A file that cannot be written (a DLL held by a running host) stops the install rather
; than being skipped, also in silent mode.
AllowSkipFiles off
!include ${COMPONENTS}

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Sections.nsh
!include WinMessages.nsh
!include x64.nsh
!include nsDialogs.nsh

!define PRODUCT Veltrana
!define REGKEY "Software\${PRODUCT}"
!define UNINSTALLS "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTKEY "${UNINSTALLS}\${PRODUCT}"
!define UNINSTALLER "Uninstall.exe"
!define SYSTEM_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define USER_ENVIRONMENT "Environment"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey ProductName "${PRODUCT}"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey FileDescription "${PRODUCT} ${VERSION} setup"
VIAddVersionKey LegalCopyright "${PUBLISHER}"

; "all" or "user": where everything goes and which registry hive records it.
Var Mode
; The folders of each part; $INSTDIR is veltrana-host's folder, which also holds the uninstaller.
Var Vst3Dir
Var ClapDir
Var ClapDir32
Var Vst2Dir
Var Vst2Dir32
; What the command line asked for ("" when it did not say).
Var AskedMode
Var AskedInstDir
Var AskedVst2Dir
Var AskedVst2Dir32
Var AskedComponents
; The install this one replaces: its uninstaller and folder ("" when there is none).
Var EarlierUninstaller
Var EarlierInstDir
; The mode page's radio buttons.
Var AllUsersButton
Var UserButton

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "Choose the parts to install."
!define MUI_FINISHPAGE_NOAUTOCLOSE

Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessVst2
!define MUI_PAGE_HEADER_TEXT "VST 2 folder for 64-bit hosts"
!define MUI_PAGE_HEADER_SUBTEXT "Choose where 64-bit hosts look for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Veltrana.dll (64-bit) goes into this folder. Use the folder your host scans for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2Dir
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessVst2x86
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE Vst2FoldersApart
!define MUI_PAGE_HEADER_TEXT "VST 2 folder for 32-bit hosts"
!define MUI_PAGE_HEADER_SUBTEXT "Choose where 32-bit hosts look for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Veltrana.dll (32-bit) goes into this folder. Use the folder your 32-bit host scans for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2Dir32
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_TEXT "Program folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose where veltrana-host, the documents and the uninstaller go."
!define MUI_DIRECTORYPAGE_TEXT_TOP "veltrana-host (the command-line host, also as vst2host.exe), README, CHANGELOG and the uninstaller go into this folder."
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE English

; --- helpers shared by the installer and the uninstaller ----------------------------------

; Whether the comma-separated list on the stack (below the name on top) names the name:
; leaves 1 or 0.
!macro LIST_HAS_DEFINE prefix
Function ${prefix}ListHas
    Exch $1 ; name
    Exch
    Exch $0 ; list
    Push $2
    Push $3
    Push $4
    StrCpy $0 ",$0,"
    StrCpy $1 ",$1,"
    StrLen $2 $1
    StrCpy $3 0
    ${Do}
        StrCpy $4 $0 $2 $3
        ${If} $4 == $1
            StrCpy $2 1
            ${Break}
        ${ElseIf} $4 == ""
            StrCpy $2 0
            ${Break}
        ${EndIf}
        IntOp $3 $3 + 1
    ${Loop}
    Pop $4
    Pop $3
    Exch $2 ; the result on top, above the caller's $0 and $1
    Exch
    Pop $0
    Exch
    Pop $1
FunctionEnd
!macroend
!insertmacro LIST_HAS_DEFINE ""
!insertmacro LIST_HAS_DEFINE "un."

!macro LIST_HAS RESULT LIST NAME
    Push "${LIST}"
    Push "${NAME}"
    !ifdef __UNINSTALL__
        Call un.ListHas
    !else
        Call ListHas
    !endif
    Pop ${RESULT}
!macroend

; The topmost folder of PATH that does not exist yet ("" when PATH exists): the folder whose
; removal, once empty again, undoes what making PATH made.
Function FirstMissingFolder
    Exch $0
    Push $1
    Push $2
    StrCpy $1 ""
    ${DoWhile} $0 != ""
        ${If} ${FileExists} "$0\*.*"
            ${Break}
        ${EndIf}
        StrCpy $1 $0
        ${GetParent} $0 $2
        ${If} $2 == $0
            ${Break}
        ${EndIf}
        StrCpy $0 $2
    ${Loop}
    StrCpy $0 $1
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; Records, before a part's files go into FOLDER, which folders the install makes, under the
; registry value Made<KEY>.
!macro NOTE_MADE_FOLDERS FOLDER KEY
    Push "${FOLDER}"
    Call FirstMissingFolder
    Pop $0
    ${If} $0 != ""
        WriteRegStr SHCTX "${REGKEY}" "Made${KEY}" $0
    ${EndIf}
!macroend

; Removes FOLDER and its parents up to the one recorded under Made<KEY>, each only when empty.
!macro REMOVE_MADE_FOLDERS FOLDER KEY
    ReadRegStr $1 SHCTX "${REGKEY}" "Made${KEY}"
    !insertmacro REMOVE_FOLDERS_UP_TO "${FOLDER}" $1
!macroend

; Removes FOLDER and its parents up to TOP ($1 or a constant; nothing when TOP is empty),
; each only when empty.
!macro REMOVE_FOLDERS_UP_TO FOLDER TOP
    StrCpy $1 "${TOP}"
    StrCpy $0 "${FOLDER}"
    ${If} $1 != ""
        ${DoWhile} $0 != ""
            RMDir $0
            ${If} $0 == $1
                ${Break}
            ${EndIf}
            ${GetParent} $0 $0
        ${Loop}
    ${EndIf}
!macroend

!macro PATH_KEY ROOT_VAR KEY_VAR
    ${If} $Mode == all
        StrCpy ${KEY_VAR} "${SYSTEM_ENVIRONMENT}"
    ${Else}
        StrCpy ${KEY_VAR} "${USER_ENVIRONMENT}"
    ${EndIf}
!macroend

; --- the sections -----------------------------------------------------------------------------

; An earlier install is removed by its own uninstaller first, so that parts now left out and
; folders now changed leave nothing behind; its choices were read before.
Section "-earlier install"
    ${If} $EarlierUninstaller != ""
    ${AndIf} ${FileExists} $EarlierUninstaller
        DetailPrint "Removing the earlier install in $EarlierInstDir"
        ${If} $Mode == all
            StrCpy $0 /ALLUSERS
        ${Else}
            StrCpy $0 /CURRENTUSER
        ${EndIf}
        ; Run in place (_?=), the uninstaller cannot remove itself and its folders.
        ReadRegStr $2 SHCTX "${REGKEY}" "MadeInstallDir"
        ExecWait '"$EarlierUninstaller" /S $0 _?=$EarlierInstDir' $1
        ${If} $1 != 0
            Abort "The earlier install could not be removed (its uninstaller returned $1)."
        ${EndIf}
        Delete $EarlierUninstaller
        !insertmacro REMOVE_FOLDERS_UP_TO $EarlierInstDir $2
        RMDir $EarlierInstDir
    ${EndIf}
    ; $INSTDIR holds the uninstaller even when vst2host is left out.
    !insertmacro NOTE_MADE_FOLDERS $INSTDIR InstallDir
SectionEnd

!ifdef HAVE_VST3
Section "VST 3 plug-in" SecVst3
    !insertmacro NOTE_MADE_FOLDERS $Vst3Dir Vst3Dir
    !insertmacro INSTALL_VST3 $Vst3Dir
SectionEnd
!endif

!ifdef HAVE_CLAP
; The 32-bit module goes where 32-bit hosts look (Common Files (x86)); a user's own CLAP
; folder has room for one module of that name, the 64-bit one.
Section "CLAP plug-in" SecClap
    !insertmacro NOTE_MADE_FOLDERS $ClapDir ClapDir
    !insertmacro INSTALL_CLAP $ClapDir
    !ifdef HAVE_CLAP_X86
        ${If} $ClapDir32 != ""
            !insertmacro NOTE_MADE_FOLDERS $ClapDir32 ClapDir32
            !insertmacro INSTALL_CLAP_X86 $ClapDir32
        ${EndIf}
    !endif
SectionEnd
!endif

Section "VST 2 plug-in, 64-bit" SecVst2
    !insertmacro NOTE_MADE_FOLDERS $Vst2Dir Vst2Dir
    !insertmacro INSTALL_VST2_X64 $Vst2Dir
SectionEnd

Section "VST 2 plug-in, 32-bit (for 32-bit hosts)" SecVst2x86
    !insertmacro NOTE_MADE_FOLDERS $Vst2Dir32 Vst2Dir32
    !insertmacro INSTALL_VST2_X86 $Vst2Dir32
SectionEnd

Section "veltrana-host and documents" SecHost
    !insertmacro INSTALL_HOST_X64 $INSTDIR
    !insertmacro INSTALL_HOST_X86 "$INSTDIR\x86"
    !insertmacro INSTALL_DOCS $INSTDIR
SectionEnd

; NSIS strings hold NSIS_MAX_STRLEN characters: a longer PATH would come back cut short and
; be written so, so it is left alone.
Section "Add veltrana-host to PATH" SecPath
    ${IfNot} ${SectionIsSelected} ${SecHost}
        Return
    ${EndIf}
    !insertmacro PATH_KEY $0 $1
    ${If} $Mode == all
        ReadRegStr $2 HKLM $1 "Path"
    ${Else}
        ReadRegStr $2 HKCU $1 "Path"
    ${EndIf}
    StrLen $3 "$2;$INSTDIR"
    ${If} $3 >= ${NSIS_MAX_STRLEN}
        DetailPrint "PATH is too long to change safely: $INSTDIR not added."
        Return
    ${EndIf}
    ${If} $2 == ""
        StrCpy $3 $INSTDIR
    ${Else}
        ${WordAdd} $2 ";" "+$INSTDIR" $3
    ${EndIf}
    ${If} $3 != $2
        ${If} $Mode == all
            WriteRegExpandStr HKLM $1 "Path" $3
        ${Else}
            WriteRegExpandStr HKCU $1 "Path" $3
        ${EndIf}
        WriteRegStr SHCTX "${REGKEY}" "AddedToPath" $INSTDIR
        SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500
    ${EndIf}
SectionEnd

Section "-record"
    SetOutPath $INSTDIR
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    Call ChosenComponents
    Pop $0
    WriteRegStr SHCTX "${REGKEY}" "Components" $0
    WriteRegStr SHCTX "${REGKEY}" "InstallDir" $INSTDIR
    WriteRegStr SHCTX "${REGKEY}" "Vst3Dir" $Vst3Dir
    !ifdef HAVE_CLAP
        WriteRegStr SHCTX "${REGKEY}" "ClapDir" $ClapDir
        WriteRegStr SHCTX "${REGKEY}" "ClapDir32" $ClapDir32
    !endif
    WriteRegStr SHCTX "${REGKEY}" "Vst2Dir" $Vst2Dir
    WriteRegStr SHCTX "${REGKEY}" "Vst2Dir32" $Vst2Dir32
    WriteRegStr SHCTX "${REGKEY}" "Version" "${VERSION}"

    ${If} $Mode == all
        StrCpy $1 /ALLUSERS
    ${Else}
        StrCpy $1 /CURRENTUSER
    ${EndIf}
    ; A new user's hive may not have the list of uninstallers yet.
    ClearErrors
    EnumRegKey $0 SHCTX "${UNINSTALLS}" 0
    ${If} ${Errors}
        WriteRegDWORD SHCTX "${REGKEY}" "MadeUninstallList" 1
    ${EndIf}
    WriteRegStr SHCTX "${UNINSTKEY}" "DisplayName" "${PRODUCT} ${VERSION}"
    WriteRegStr SHCTX "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTKEY}" "InstallLocation" $INSTDIR
    WriteRegStr SHCTX "${UNINSTKEY}" "UninstallerPath" "$INSTDIR\${UNINSTALLER}"
    WriteRegStr SHCTX "${UNINSTKEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" $1'
    WriteRegStr SHCTX "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S $1'
    WriteRegStr SHCTX "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER}"
    WriteRegDWORD SHCTX "${UNINSTKEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTKEY}" "NoRepair" 1
    ${GetSize} $INSTDIR "/S=0K" $0 $2 $3
    StrCpy $2 0
    !ifdef HAVE_VST3
        ${If} ${SectionIsSelected} ${SecVst3}
            SectionGetSize ${SecVst3} $3
            IntOp $2 $2 + $3
        ${EndIf}
    !endif
    !ifdef HAVE_CLAP
        ${If} ${SectionIsSelected} ${SecClap}
            SectionGetSize ${SecClap} $3
            IntOp $2 $2 + $3
        ${EndIf}
    !endif
    ${If} ${SectionIsSelected} ${SecVst2}
        SectionGetSize ${SecVst2} $3
        IntOp $2 $2 + $3
    ${EndIf}
    ${If} ${SectionIsSelected} ${SecVst2x86}
        SectionGetSize ${SecVst2x86} $3
        IntOp $2 $2 + $3
    ${EndIf}
    IntOp $0 $0 + $2
    WriteRegDWORD SHCTX "${UNINSTKEY}" "EstimatedSize" $0
SectionEnd

; --- the command line -------------------------------------------------------------------------

; Quits with a message and exit code 2 unless every name in /COMPONENTS= is a part's.
Function CheckAskedComponents
    StrCpy $0 "$AskedComponents,"
    StrCpy $1 ""
    ${Do}
        StrCpy $2 $0 1
        StrCpy $0 $0 "" 1
        ${If} $2 == ","
        ${OrIf} $2 == ""
            ${If} $1 != ""
                !insertmacro LIST_HAS $3 "vst3,clap,vst2,vst2-x86,host,path" $1
                ${If} $3 != 1
                    MessageBox MB_ICONSTOP|MB_OK "/COMPONENTS=: no part is called $\"$1$\" (the parts: vst3, clap, vst2, vst2-x86, host, path)." /SD IDOK
                    SetErrorLevel 2
                    Quit
                ${EndIf}
            ${EndIf}
            StrCpy $1 ""
        ${Else}
            StrCpy $1 "$1$2"
        ${EndIf}
    ${LoopUntil} $2 == ""
FunctionEnd

; --- the mode and its folders ---------------------------------------------------------------

Function IsAdmin
    Push $0
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        StrCpy $0 1
    ${Else}
        StrCpy $0 0
    ${EndIf}
    Exch $0
FunctionEnd

; Sets the folders and the chosen parts for $Mode: from the command line, else from the
; install there already is in that mode, else the defaults.
Function ApplyMode
    ${If} $Mode == all
        SetShellVarContext all
        StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
        StrCpy $Vst3Dir "$COMMONFILES64\VST3"
        StrCpy $ClapDir "$COMMONFILES64\CLAP"
        StrCpy $ClapDir32 "$COMMONFILES32\CLAP"
        StrCpy $Vst2Dir "$PROGRAMFILES64\VSTPlugins"
        StrCpy $Vst2Dir32 "$PROGRAMFILES32\VSTPlugins"
    ${Else}
        SetShellVarContext current
        StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
        StrCpy $Vst3Dir "$LOCALAPPDATA\Programs\Common\VST3"
        StrCpy $ClapDir "$LOCALAPPDATA\Programs\Common\CLAP"
        StrCpy $ClapDir32 ""
        StrCpy $Vst2Dir "$LOCALAPPDATA\Programs\VSTPlugins"
        StrCpy $Vst2Dir32 "$LOCALAPPDATA\Programs\VSTPlugins (x86)"
    ${EndIf}
    StrCpy $1 "vst3,clap,vst2,vst2-x86,host,path"

    ReadRegStr $EarlierUninstaller SHCTX "${UNINSTKEY}" "UninstallerPath"
    ReadRegStr $EarlierInstDir SHCTX "${REGKEY}" "InstallDir"
    ${If} $EarlierInstDir != ""
        StrCpy $INSTDIR $EarlierInstDir
        ReadRegStr $0 SHCTX "${REGKEY}" "Vst2Dir"
        ${If} $0 != ""
            StrCpy $Vst2Dir $0
        ${EndIf}
        ReadRegStr $0 SHCTX "${REGKEY}" "Vst2Dir32"
        ${If} $0 != ""
            StrCpy $Vst2Dir32 $0
        ${EndIf}
        ReadRegStr $1 SHCTX "${REGKEY}" "Components"
    ${EndIf}

    ${If} $AskedInstDir != ""
        StrCpy $INSTDIR $AskedInstDir
    ${EndIf}
    ${If} $AskedVst2Dir != ""
        StrCpy $Vst2Dir $AskedVst2Dir
    ${EndIf}
    ${If} $AskedVst2Dir32 != ""
        StrCpy $Vst2Dir32 $AskedVst2Dir32
    ${EndIf}
    ${If} $AskedComponents != ""
        StrCpy $1 $AskedComponents
    ${EndIf}
    Push $1
    Call ChooseSections
FunctionEnd

!macro CHOOSE_SECTION SECTION NAME LIST
    !insertmacro LIST_HAS $0 "${LIST}" ${NAME}
    ${If} $0 == 1
        !insertmacro SelectSection ${SECTION}
    ${Else}
        !insertmacro UnselectSection ${SECTION}
    ${EndIf}
!macroend

; Selects the sections the list on the stack names, and no other.
Function ChooseSections
    Exch $1
    Push $0
    !ifdef HAVE_VST3
        !insertmacro CHOOSE_SECTION ${SecVst3} vst3 $1
    !endif
    !ifdef HAVE_CLAP
        !insertmacro CHOOSE_SECTION ${SecClap} clap $1
    !endif
    !insertmacro CHOOSE_SECTION ${SecVst2} vst2 $1
    !insertmacro CHOOSE_SECTION ${SecVst2x86} vst2-x86 $1
    !insertmacro CHOOSE_SECTION ${SecHost} host $1
    !insertmacro CHOOSE_SECTION ${SecPath} path $1
    Pop $0
    Pop $1
FunctionEnd

!macro ADD_IF_SELECTED VAR SECTION NAME
    ${If} ${SectionIsSelected} ${SECTION}
        StrCpy ${VAR} "${VAR},${NAME}"
    ${EndIf}
!macroend

; The chosen parts as a list, as the registry keeps it for the next install.
Function ChosenComponents
    Push $0
    StrCpy $0 ""
    !ifdef HAVE_VST3
        !insertmacro ADD_IF_SELECTED $0 ${SecVst3} vst3
    !endif
    !ifdef HAVE_CLAP
        !insertmacro ADD_IF_SELECTED $0 ${SecClap} clap
    !endif
    !insertmacro ADD_IF_SELECTED $0 ${SecVst2} vst2
    !insertmacro ADD_IF_SELECTED $0 ${SecVst2x86} vst2-x86
    !insertmacro ADD_IF_SELECTED $0 ${SecHost} host
    !insertmacro ADD_IF_SELECTED $0 ${SecPath} path
    StrCpy $0 $0 "" 1
    Exch $0
FunctionEnd

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} needs 64-bit Windows." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    SetRegView 64
    ; /D= has set $INSTDIR before this function runs.
    StrCpy $AskedInstDir $INSTDIR
    ${GetParameters} $R0
    StrCpy $AskedMode ""
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $0
    ${IfNot} ${Errors}
        StrCpy $AskedMode all
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/CURRENTUSER" $0
    ${IfNot} ${Errors}
        StrCpy $AskedMode user
    ${EndIf}
    ${GetOptions} $R0 "/VST2DIR=" $AskedVst2Dir
    ${GetOptions} $R0 "/VST2DIR32=" $AskedVst2Dir32
    ${GetOptions} $R0 "/COMPONENTS=" $AskedComponents
    Call CheckAskedComponents

    ; An earlier install decides the mode, then the user's rights.
    StrCpy $Mode $AskedMode
    ${If} $Mode == ""
        ReadRegStr $0 HKLM "${REGKEY}" "InstallDir"
        ReadRegStr $1 HKCU "${REGKEY}" "InstallDir"
        Call IsAdmin
        Pop $2
        ${If} $0 != ""
            StrCpy $Mode all
        ${ElseIf} $1 != ""
            StrCpy $Mode user
        ${ElseIf} $2 == 1
            StrCpy $Mode all
        ${Else}
            StrCpy $Mode user
        ${EndIf}
    ${EndIf}
    ${If} $Mode == all
        Call IsAdmin
        Pop $0
        ${If} $0 != 1
            MessageBox MB_ICONSTOP|MB_OK "Installing for all users needs administrator rights. Run the installer as administrator, or choose /CURRENTUSER." /SD IDOK
            SetErrorLevel 740
            Quit
        ${EndIf}
    ${EndIf}
    Call ApplyMode
    ${If} ${Silent}
        Call Vst2FoldersApart
    ${EndIf}
FunctionEnd

; Both DLLs are called Veltrana.dll: in one folder the second would replace the first.
Function Vst2FoldersApart
    ${If} ${SectionIsSelected} ${SecVst2}
    ${AndIf} ${SectionIsSelected} ${SecVst2x86}
    ${AndIf} $Vst2Dir == $Vst2Dir32
        MessageBox MB_ICONEXCLAMATION|MB_OK "The 64-bit and the 32-bit VST 2 plug-in need folders of their own: choose another folder for the 32-bit one." /SD IDOK
        ${If} ${Silent}
            SetErrorLevel 2
            Quit
        ${EndIf}
        Abort
    ${EndIf}
FunctionEnd

; The mode page: only for administrators installing afresh (an upgrade keeps its mode).
Function ModePage
    Call IsAdmin
    Pop $0
    ${If} $0 != 1
    ${OrIf} $EarlierInstDir != ""
    ${OrIf} $AskedMode != ""
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "Install for" "Choose who can use ${PRODUCT} on this computer."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateRadioButton} 0 0 100% 12u "For everyone (plug-ins into the common VST folders)"
    Pop $AllUsersButton
    ${NSD_CreateRadioButton} 0 20u 100% 12u "Just for me (into my own folders, no administrator rights needed)"
    Pop $UserButton
    ${If} $Mode == all
        ${NSD_Check} $AllUsersButton
    ${Else}
        ${NSD_Check} $UserButton
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ModePageLeave
    ${NSD_GetState} $AllUsersButton $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $1 all
    ${Else}
        StrCpy $1 user
    ${EndIf}
    ${If} $1 != $Mode
        StrCpy $Mode $1
        Call ApplyMode
    ${EndIf}
FunctionEnd

Function SkipUnlessVst2
    ${IfNot} ${SectionIsSelected} ${SecVst2}
        Abort
    ${EndIf}
FunctionEnd

Function SkipUnlessVst2x86
    ${IfNot} ${SectionIsSelected} ${SecVst2x86}
        Abort
    ${EndIf}
FunctionEnd

; PATH names vst2host's folder only while vst2host is installed.
Function .onSelChange
    ${IfNot} ${SectionIsSelected} ${SecHost}
        !insertmacro UnselectSection ${SecPath}
    ${EndIf}
FunctionEnd

; --- the uninstaller ----------------------------------------------------------------------------

Function un.onInit
    SetRegView 64
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/CURRENTUSER" $0
    ${If} ${Errors}
        ; Without a mode on the command line: the hive whose record names this folder.
        ReadRegStr $0 HKLM "${REGKEY}" "InstallDir"
        ${If} $0 == $INSTDIR
            StrCpy $Mode all
        ${Else}
            StrCpy $Mode user
        ${EndIf}
        ClearErrors
        ${GetOptions} $R0 "/ALLUSERS" $0
        ${IfNot} ${Errors}
            StrCpy $Mode all
        ${EndIf}
    ${Else}
        StrCpy $Mode user
    ${EndIf}
    ${If} $Mode == all
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd

!macro UNINSTALL_PART NAME MACRO KEY
    !insertmacro LIST_HAS $0 $R1 ${NAME}
    ${If} $0 == 1
        ReadRegStr $R2 SHCTX "${REGKEY}" "${KEY}"
        ${If} $R2 != ""
            !insertmacro ${MACRO} $R2
            !insertmacro REMOVE_MADE_FOLDERS $R2 ${KEY}
        ${EndIf}
    ${EndIf}
!macroend

Section "Uninstall"
    ReadRegStr $R1 SHCTX "${REGKEY}" "Components"
    ; The parts go in the reverse of the order they came in, so that a folder two parts
    ; share (the user's Programs\Common for VST3 and CLAP) is empty when the one that made
    ; it is removed.
    !insertmacro UNINSTALL_PART vst2-x86 REMOVE_VST2_X86 Vst2Dir32
    !insertmacro UNINSTALL_PART vst2 REMOVE_VST2_X64 Vst2Dir
    !ifdef HAVE_CLAP_X86
        !insertmacro UNINSTALL_PART clap REMOVE_CLAP_X86 ClapDir32
    !endif
    !ifdef HAVE_CLAP
        !insertmacro UNINSTALL_PART clap REMOVE_CLAP ClapDir
    !endif
    !ifdef HAVE_VST3
        !insertmacro UNINSTALL_PART vst3 REMOVE_VST3 Vst3Dir
    !endif
    !insertmacro LIST_HAS $0 $R1 host
    ${If} $0 == 1
        !insertmacro REMOVE_HOST_X86 "$INSTDIR\x86"
        RMDir "$INSTDIR\x86"
        !insertmacro REMOVE_HOST_X64 $INSTDIR
        !insertmacro REMOVE_DOCS $INSTDIR
    ${EndIf}

    ReadRegStr $R2 SHCTX "${REGKEY}" "AddedToPath"
    ${If} $R2 != ""
        !insertmacro PATH_KEY $0 $1
        ${If} $Mode == all
            ReadRegStr $2 HKLM $1 "Path"
        ${Else}
            ReadRegStr $2 HKCU $1 "Path"
        ${EndIf}
        StrLen $3 $2
        ${If} $3 < ${NSIS_MAX_STRLEN}
            ${un.WordAdd} $2 ";" "-$R2" $3
            ${If} $3 == $R2
                StrCpy $3 ""
            ${EndIf}
            ${If} $Mode == all
                WriteRegExpandStr HKLM $1 "Path" $3
            ${ElseIf} $3 == ""
                DeleteRegValue HKCU $1 "Path"
            ${Else}
                WriteRegExpandStr HKCU $1 "Path" $3
            ${EndIf}
            SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500
        ${Else}
            DetailPrint "PATH is too long to change safely: remove $R2 from it yourself."
        ${EndIf}
    ${EndIf}

    Delete "$INSTDIR\${UNINSTALLER}"
    !insertmacro REMOVE_MADE_FOLDERS $INSTDIR InstallDir
    RMDir $INSTDIR
    ReadRegDWORD $0 SHCTX "${REGKEY}" "MadeUninstallList"
    DeleteRegKey SHCTX "${UNINSTKEY}"
    ${If} $0 == 1
        DeleteRegKey /ifempty SHCTX "${UNINSTALLS}"
    ${EndIf}
    DeleteRegKey SHCTX "${REGKEY}"
SectionEnd
