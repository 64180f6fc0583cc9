# The resource provider's build inputs. First the embedded resource table: the page's
# build output (web/dist) and the assets in resources/, compiled into every deliverable
# and found by file name at run time.
#
# The set of files is read when cmake configures; CONFIGURE_DEPENDS re-runs that when a
# page build adds or removes files, and the table is regenerated whenever one changes.

set(TG_PAGE_DIST_DIR "${TG_ROOT}/web/dist" CACHE PATH "The page's build output that is embedded")
set(TG_RESOURCE_ASSET_DIR "${TG_ROOT}/resources")

function(tg_collect_resource_files out_var)
  set(collected)
  set(seen_names)
  foreach(dir IN LISTS ARGN)
    if(NOT IS_DIRECTORY "${dir}")
      continue()
    endif()
    file(GLOB_RECURSE found LIST_DIRECTORIES false CONFIGURE_DEPENDS "${dir}/*")
    list(SORT found)
    foreach(path IN LISTS found)
      get_filename_component(name "${path}" NAME)
      # Dot files (editor swap files, .gitkeep) and notes about the assets are never
      # part of the product.
      if(name MATCHES "^\\." OR name MATCHES "\\.md$")
        continue()
      endif()
      # The provider finds a file by its name alone, so a second file of the same name
      # could never be served; the first one (the page's own build) is kept.
      if(name IN_LIST seen_names)
        message(STATUS "Embedded resources: '${path}' has the name of an earlier file and is left out")
        continue()
      endif()
      list(APPEND seen_names "${name}")
      list(APPEND collected "${path}")
    endforeach()
  endforeach()
  set(${out_var} "${collected}" PARENT_SCOPE)
endfunction()

tg_collect_resource_files(TG_RESOURCE_FILES "${TG_PAGE_DIST_DIR}" "${TG_RESOURCE_ASSET_DIR}")
# Watching the page folder's parent notices a page build that appears after configuring.
get_filename_component(tg_page_parent "${TG_PAGE_DIST_DIR}" DIRECTORY)
file(GLOB tg_page_parent_listing LIST_DIRECTORIES true CONFIGURE_DEPENDS "${tg_page_parent}/*")

# A cmake build without the page still gets a root document, so the editor shows that
# the resource path works instead of an empty window.
set(tg_has_root_document FALSE)
foreach(path IN LISTS TG_RESOURCE_FILES)
  get_filename_component(name "${path}" NAME)
  if(name STREQUAL "plugin.html")
    set(tg_has_root_document TRUE)
  endif()
endforeach()
if(NOT tg_has_root_document)
  message(STATUS "Embedded resources: no page build in ${TG_PAGE_DIST_DIR}; embedding a placeholder page")
  set(tg_placeholder "${CMAKE_CURRENT_BINARY_DIR}/page-placeholder/plugin.html")
  file(CONFIGURE OUTPUT "${tg_placeholder}" CONTENT [=[<!doctype html>
<html lang="en">
  <head>
    <meta charset="utf-8" />
    <title>Thimble Groove</title>
  </head>
  <body style="background:#1b1b1f;color:#e8e6e3;font-family:sans-serif;margin:2em">
    <h1>Thimble Groove</h1>
    <p id="tg-placeholder">This page was served by the plug-in's resource provider. The full page is embedded once it has been built (make page).</p>
  </body>
</html>
]=] @ONLY)
  list(APPEND TG_RESOURCE_FILES "${tg_placeholder}")
endif()

juce_add_binary_data(ThimbleGrooveResources
  NAMESPACE BinaryData
  HEADER_NAME BinaryData.h
  SOURCES ${TG_RESOURCE_FILES})
set_target_properties(ThimbleGrooveResources PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The generator only watches its list of names; a page rebuild that keeps the names but
# changes the contents must regenerate the table as well.
add_custom_command(
  OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_ThimbleGrooveResources/JuceLibraryCode/BinaryData1.cpp"
  APPEND
  DEPENDS ${TG_RESOURCE_FILES})

# Where the content proxy forwards to. Empty (the default) means no catalogue: the proxy
# then answers as an unreachable upstream and the page falls back on its own.
set(TG_CONTENT_API_BASE "" CACHE STRING "http(s) address of the content API, ending with /")
set(TG_VERSIONS_ADDRESS "" CACHE STRING "http(s) address of the versions document on the web host")
set_property(SOURCE "${TG_ROOT}/editor/ContentProxy.cpp" APPEND PROPERTY COMPILE_DEFINITIONS
  "TG_CONTENT_API_BASE=\"${TG_CONTENT_API_BASE}\""
  "TG_VERSIONS_ADDRESS=\"${TG_VERSIONS_ADDRESS}\"")
