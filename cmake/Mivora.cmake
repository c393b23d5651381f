# Shared helpers of the build.

# No precompiled headers: every source includes what it uses. A header of whole Qt modules
# (Core, Gui, Widgets, Network) came to some 400 MB a target, and loading it cost each unit more
# time than parsing the few headers it needs; nor could ccache share such units between checkouts.

# With globbed sources, moc is not re-run when a file is added (its time stamp only follows the
# files it already knew). A list of the target's sources, rewritten only when it changes, makes it.
function(mivora_track_sources target)
  get_target_property(srcs ${target} SOURCES)
  string(JOIN "\n" content ${srcs})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${list_file} "${content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# A static library of one app subsystem (folder app/<name>): every .cpp in the folder and its
# sub-folders. Linked into libmivora_app.so and into that subsystem's test suite.
#   mivora_app_subsystem(server DEPS mivora_base ...)  (links only go down the layers)
# EXCLUDE names sub-folders whose sources belong to a module of their own, not to the library.
function(mivora_app_subsystem name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(sub IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  add_library(mivora_${name} STATIC ${srcs} ${A_SOURCES})
  target_include_directories(mivora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(mivora_${name} PUBLIC mivora_engine ${A_DEPS})
  mivora_track_sources(mivora_${name})
  set_property(GLOBAL APPEND PROPERTY MIVORA_APP_SUBSYSTEMS mivora_${name})
endfunction()

# One test executable per folder of tests/. Every class registered with QZ_TEST(Name) in its
# sources becomes its own CTest entry "<suite>.<Name>", so ctest runs them in parallel.
#   mivora_test_suite(server LIBS mivora_server mivora_devserver)
function(mivora_test_suite name)
  cmake_parse_arguments(A "" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(exe tests_${name})
  add_executable(${exe} ${srcs} ${A_SOURCES})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_link_libraries(${exe} PRIVATE mivora_testsupport ${A_LIBS})
  mivora_track_sources(${exe})
  set(classes "")
  foreach(src IN LISTS srcs)
    if(src MATCHES "\\.cpp$")
      # A new QZ_TEST in an existing file needs a fresh configure to become a CTest entry.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
      file(STRINGS ${src} lines REGEX "^QZ_TEST\\([A-Za-z0-9_]+\\)")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^QZ_TEST\\(([A-Za-z0-9_]+)\\).*" "\\1" cls "${line}")
        list(APPEND classes ${cls})
      endforeach()
    endif()
  endforeach()
  foreach(cls IN LISTS classes)
    add_test(NAME ${name}.${cls} COMMAND ${exe} ${cls})
    set_tests_properties(${name}.${cls} PROPERTIES TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_MEDIA_BACKEND=ffmpeg;MIVORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endforeach()
endfunction()

# Sources that use Qt's private GUI headers (the high-DPI factor, the platform theme, window-system
# notices): they alone get those include folders, so the other sources of their target keep their
# flags and their cached objects.
#   mivora_qt_gui_private(screen_scale.cpp app_theme.cpp)
function(mivora_qt_gui_private)
  set(dirs "")
  foreach(t Qt6::CorePrivate Qt6::GuiPrivate)
    get_target_property(d ${t} INTERFACE_INCLUDE_DIRECTORIES)
    list(APPEND dirs ${d})
  endforeach()
  set_source_files_properties(${ARGN} PROPERTIES INCLUDE_DIRECTORIES "${dirs}")
endfunction()
