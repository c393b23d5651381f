# Shared helpers of the build.

# No precompiled headers: every source includes what it uses. A header of whole Qt modules
# (Core, Gui, Widgets, Network) came to some 400 MB a target, and loading it cost each unit more
# time than parsing the few headers it needs; nor could ccache share such units between checkouts.

# Unity builds: each target compiles its sources in batches, one compiler run a batch (CMake's
# UNITY_BUILD; the batches are made at configure time, so a new file joins one by itself). Most of a
# unit's time went to parsing the same Qt, QCoro and JSON headers again; a batch parses them once
# (measured side by side: the server folder's 28 sources took 97 s of CPU in batches of four against
# 195 s one by one).
# The files of a batch share one translation unit, so what a .cpp keeps to itself (an anonymous
# namespace, `static`, a `using` or a macro) is seen by the files after it in its batch: file-local
# names say what they are for rather than being the generic `entry` or `kAccent`, a helper several
# files need lives in their shared header, and a macro a file defines for itself is #undef'd at its
# end. CMake keeps out by itself a file with compile definitions or include folders of its own; a
# clash not worth a rename is kept out with SKIP_UNITY_BUILD_INCLUSION. -DMIVORA_UNITY_BUILD=OFF
# compiles every file on its own, which is also how to check that a file includes all it uses.
option(MIVORA_UNITY_BUILD "Compile the sources of each target in batches" ON)
set(CMAKE_UNITY_BUILD ${MIVORA_UNITY_BUILD})
if(MIVORA_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC warns of a type from an anonymous namespace held by a type with linkage (a coroutine's
  # frame keeping a file-local value) only when that type is not in the file being compiled. In a
  # batch every source is an included file, so it would warn for each such coroutine.
  add_compile_options(-Wno-subobject-linkage)
endif()
# The batch sizes trade a cold build's work against the rebuild after one file changed (a batch is
# recompiled whole): the app's folders, which change most, take small batches.
set(MIVORA_UNITY_BATCH_APP 4)
set(MIVORA_UNITY_BATCH_TESTS 8)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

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
  # Its own folder, public: what links it (higher folders, its tests) sees it, and nothing else does.
  mivora_app_include_folder(${name} inc)
  target_include_directories(mivora_${name} PUBLIC ${inc})
  target_link_libraries(mivora_${name} PUBLIC mivora_engine ${A_DEPS})
  set_target_properties(mivora_${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${MIVORA_UNITY_BATCH_APP}
    MIVORA_APP_FOLDER ${name})
  mivora_track_sources(mivora_${name})
  set_property(GLOBAL APPEND PROPERTY MIVORA_APP_SUBSYSTEMS mivora_${name})
  mivora_app_layers(mivora_${name} ${name})
endfunction()

# The app's folders see each other only through include folders of their own: <build>/app_include/<f>
# holds one link, <f> -> app/<f>, so "<f>/x.h" resolves there and no other folder of app/ does. A
# library adds its own publicly, so a target sees exactly the folders it links (directly or through
# the layers below). With all of app/ as an include folder, "front/x.h" from app/chat compiled.
#   mivora_app_include_folder(chat out_var)
function(mivora_app_include_folder folder out)
  set(dir ${CMAKE_BINARY_DIR}/app_include/${folder})
  if(NOT IS_SYMLINK ${dir}/${folder})
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/app/${folder} ${dir}/${folder} SYMBOLIC)
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# A module built from an app folder's sub-folder (the video player, the call devices, the scanner):
# it sees its own folder alone, and its objects are held to that.
#   mivora_app_module_folder(mivora_video bridge [PUBLIC])
function(mivora_app_module_folder target folder)
  set(scope PRIVATE)
  if(ARGN)
    set(scope ${ARGN})
  endif()
  mivora_app_include_folder(${folder} inc)
  target_include_directories(${target} ${scope} ${inc})
  set_target_properties(${target} PROPERTIES MIVORA_APP_FOLDER ${folder})
  mivora_app_layers(${target} ${folder})
endfunction()

# Relative includes ("../front/x.h"), includes through a macro and headers of other extensions get
# past include folders; what the compiler read does not. tools/check_deps runs each compile of the
# target (before ccache, which restores the depfile on a hit) and fails it when the object read a
# header of an app folder the target does not link or of the source tree outside app/ (host/,
# devserver/, tests/; engine/ unless it links the engine), or, for a target with the property
# MIVORA_NO_WIDGETS, a Qt Widgets header. The rule is set once the whole project is read, so the
# links and properties given after the target was made count.
#   mivora_app_layers(mivora_chat chat)
find_program(MIVORA_PYTHON NAMES python3 HINTS /usr/bin REQUIRED)
function(mivora_app_layers target folder)
  # A deferred call reads its arguments when it runs: these are written out now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL mivora_app_layers_now [[${target}]] [[${folder}]])")
endfunction()

# The app folders a target links, directly or through what it links; engine_out is ON when the
# engine is among them.
function(mivora_linked_app_folders target out engine_out)
  set(seen "")
  get_target_property(todo ${target} LINK_LIBRARIES)
  set(folders "")
  set(engine OFF)
  while(todo)
    list(POP_FRONT todo lib)
    if(NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    if(lib STREQUAL "mivora_engine")
      set(engine ON)
    endif()
    get_target_property(f ${lib} MIVORA_APP_FOLDER)
    if(NOT f)
      continue()
    endif()
    list(APPEND folders ${f})
    get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND todo ${more})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES folders)
  set(${out} "${folders}" PARENT_SCOPE)
  set(${engine_out} ${engine} PARENT_SCOPE)
endfunction()

function(mivora_app_layers_now target folder)
  mivora_linked_app_folders(${target} may engine)
  list(REMOVE_ITEM may ${folder})
  list(JOIN may "," may)
  # The rest of the source tree (host/, devserver/, tests/ ...) is no app object's to read; the
  # build folder holds what is generated (moc files, unity batches, the include folders' links).
  set(check ${MIVORA_PYTHON} -S -E ${PROJECT_SOURCE_DIR}/tools/check_deps
    --app=${PROJECT_SOURCE_DIR}/app --own=${folder} --may=${may} --build=${CMAKE_BINARY_DIR})
  if(engine)
    list(APPEND check --engine=${PROJECT_SOURCE_DIR}/engine)
  endif()
  get_target_property(no_widgets ${target} MIVORA_NO_WIDGETS)
  if(no_widgets)
    get_target_property(qt_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
    list(FILTER qt_dirs INCLUDE REGEX "/QtWidgets$")
    list(GET qt_dirs 0 widgets_dir)
    list(APPEND check --no-widgets=${widgets_dir})
  endif()
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(launcher)
    list(APPEND check ${launcher})
  endif()
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${check}")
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
  set_target_properties(${exe} PROPERTIES UNITY_BUILD_BATCH_SIZE ${MIVORA_UNITY_BATCH_TESTS})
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
