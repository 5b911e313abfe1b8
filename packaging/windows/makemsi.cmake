# Builds the MSI from the installed program files (cmake -P, from the msi target in
# packaging/windows/msi.cmake):
#   STAGE_DIR     the folder "cmake --install" filled, as it goes into Program Files
#   OUTPUT        the .msi to write
#   VERSION, PRODUCT_NAME, APP_ID, WEB_PAGE, ICON_FILE, WXS, WIXL, MSIBUILD
#   SIGN_SCRIPT   packaging/windows/sign.cmake, which signs only where a certificate is given
cmake_minimum_required(VERSION 3.25)

# One component per file, each with a GUID of its own path, so that every version's package
# names the same file by the same component and an upgrade replaces it in place.
set(upgrade_code F2B15061-933C-4C42-8B12-9473000AE89D)
file(GLOB_RECURSE files RELATIVE ${STAGE_DIR} ${STAGE_DIR}/*)
list(SORT files)
set(folders)
foreach(f IN LISTS files)
    get_filename_component(folder "${f}" DIRECTORY)
    list(APPEND folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders)

# wixl takes only paths relative to the folder it runs in.
get_filename_component(work "${OUTPUT}" DIRECTORY)
file(RELATIVE_PATH stage "${work}" "${STAGE_DIR}")
file(RELATIVE_PATH icon "${work}" "${ICON_FILE}")

set(fragment "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n")
string(APPEND fragment "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n  <Fragment>\n")
set(refs)
foreach(folder IN LISTS folders)
    if(folder STREQUAL "")
        string(APPEND fragment "    <DirectoryRef Id=\"INSTALLDIR\">\n")
    else()
        string(MD5 dir_hash "${folder}")
        string(APPEND fragment "    <DirectoryRef Id=\"INSTALLDIR\">\n"
            "      <Directory Id=\"d${dir_hash}\" Name=\"${folder}\">\n")
    endif()
    foreach(f IN LISTS files)
        get_filename_component(file_folder "${f}" DIRECTORY)
        if(NOT file_folder STREQUAL folder)
            continue()
        endif()
        string(MD5 hash "${f}")
        string(UUID guid NAMESPACE ${upgrade_code} NAME "${f}" TYPE SHA1 UPPER)
        # The program's own file has a fixed id, for the shortcut to name.
        set(file_id "f${hash}")
        if(f STREQUAL "vantrel-avi-converter.exe")
            set(file_id ProgramFile)
        endif()
        string(APPEND fragment
            "      <Component Id=\"c${hash}\" Guid=\"${guid}\" Win64=\"yes\">\n"
            "        <File Id=\"${file_id}\" KeyPath=\"yes\" Source=\"${stage}/${f}\"/>\n"
            "      </Component>\n")
        list(APPEND refs "c${hash}")
    endforeach()
    if(NOT folder STREQUAL "")
        string(APPEND fragment "      </Directory>\n")
    endif()
    string(APPEND fragment "    </DirectoryRef>\n")
endforeach()
string(APPEND fragment "    <ComponentGroup Id=\"ProgramFiles\">\n")
foreach(ref IN LISTS refs)
    string(APPEND fragment "      <ComponentRef Id=\"${ref}\"/>\n")
endforeach()
string(APPEND fragment "    </ComponentGroup>\n  </Fragment>\n</Wix>\n")
set(files_wxs ${work}/msi-files.wxs)
file(WRITE ${files_wxs} "${fragment}")

# The product code belongs to the version: the same version installed again is the same product,
# which msiexec repairs, and a newer one is another, which replaces it through the upgrade code.
string(UUID product_code NAMESPACE ${upgrade_code} NAME "${VERSION}" TYPE SHA1 UPPER)
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${WIXL} --arch x64 -o ${OUTPUT}
        -D ProductCode=${product_code} -D Version=${VERSION} -D "ProductName=${PRODUCT_NAME}"
        -D IconFile=${icon} -D WebPage=${WEB_PAGE}
        ${WXS} ${files_wxs}
    WORKING_DIRECTORY ${work}
    COMMAND_ERROR_IS_FATAL ANY)

# The shortcut's AppUserModelID (System.AppUserModel.ID), so that Windows takes the running
# program's task-bar button for the shortcut's: the MsiShortcutProperty table, imported as a
# table file since wixl writes none.
set(idt ${work}/MsiShortcutProperty.idt)
file(WRITE ${idt} "MsiShortcutProperty\tShortcut_\tPropertyKey\tPropVariantValue\n"
    "s72\ts72\ts255\ts255\n"
    "MsiShortcutProperty\tMsiShortcutProperty\n"
    "AppUserModelId\tProgramShortcut\t{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5\t${APP_ID}\n")
execute_process(COMMAND ${MSIBUILD} ${OUTPUT} -i ${idt} COMMAND_ERROR_IS_FATAL ANY)

include(${SIGN_SCRIPT})
vantrel_sign("${OUTPUT}")
message(STATUS "MSI: ${OUTPUT} (product code {${product_code}})")
