# Fails when a file includes a header that its floor may not see (README, "Layout"):
#   cmake -DSOURCE_DIR=src -P CheckLayout.cmake
# Each rule: the folders (under src/) whose files it covers, and the include prefixes they may
# use besides their own folder's. A rule with a file pattern of "" covers the folder's files only,
# not those of its subfolders.
set(app_folders "app/;messages/;content/;ar/;links/;favourites/;screenshots/;ui/")
set(platform_core "platform/core/;platform/scene/;platform/text/;platform/ui/;platform/services/")

# The commands of `pelmora`: the host, the demo shop they can serve, the installed screens, the app's dictionary of texts and
# the host layer's plain parts; nothing private of the app, no desktop service's internals.
set(runner_may "runner/;host/;demoshop/;app/screens/;messages/Dict.h;platform/core/;platform/scene/;platform/text/;platform/services/")
# The host: everything below it; the demo shop it embeds, none of the commands.
set(host_may "host/;demoshop/;platform/;${app_folders}")
# The demo shop: the host layer (the QR codes come from the desktop's writer), and where the
# assets lie.
set(demoshop_may "demoshop/;host/Assets.h;platform/")
# The app: the host layer's interfaces, never a host or a desktop library.
set(app_may "${app_folders};${platform_core}")
# The host layer's core: itself alone; the desktop services: the core and themselves.
set(platform_may "${platform_core}")
set(desktop_may "${platform_core};platform/desktop/")
# The browser's services: the core, themselves and the simulated room they share with the desktop.
set(web_may "${platform_core};platform/web/;platform/desktop/room/")
# The web host: the app and the browser's services, as host/ is the desktop's.
set(webhost_may "webhost/;${app_folders};${web_may}")

get_filename_component(root "${SOURCE_DIR}" ABSOLUTE)
set(failures "")
function(check_folder folder recurse allowed)
  if(recurse)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}*.h" "${SOURCE_DIR}/${folder}*.cpp")
  else()
    file(GLOB files "${SOURCE_DIR}/${folder}*.h" "${SOURCE_DIR}/${folder}*.cpp")
  endif()
  foreach(file ${files})
    file(STRINGS "${file}" includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      set(ok FALSE)
      foreach(prefix ${allowed})
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH shown "${root}" "${file}")
        list(APPEND failures "${shown} includes ${header}")
        set(failures "${failures}" PARENT_SCOPE)
      endif()
    endforeach()
  endforeach()
endfunction()

check_folder("runner/" FALSE "${runner_may}")
check_folder("host/" TRUE "${host_may}")
check_folder("demoshop/" TRUE "${demoshop_may}")
foreach(folder ${app_folders})
  check_folder("${folder}" TRUE "${app_may}")
endforeach()
foreach(folder platform/core/ platform/scene/ platform/text/ platform/ui/ platform/services/)
  check_folder("${folder}" TRUE "${platform_may}")
endforeach()
check_folder("platform/desktop/" TRUE "${desktop_may}")
check_folder("platform/web/" TRUE "${web_may}")
check_folder("webhost/" TRUE "${webhost_may}")

if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "Includes across the floors:\n  ${shown}")
endif()
message(STATUS "Every floor includes only what it may.")
