# The WebView2 SDK for the Windows window: one pinned NuGet package, restored by
# the dotnet client into the build tree at configure time; nothing of it is kept
# in the repository. Sets WEBVIEW2_INCLUDE_DIR (WebView2.h) and
# WEBVIEW2_LOADER_DLL (x64 WebView2Loader.dll, shipped beside the program).
set(WEBVIEW2_VERSION 1.0.2903.40)
set(webview2_packages ${CMAKE_BINARY_DIR}/nuget)
set(webview2_root ${webview2_packages}/microsoft.web.webview2/${WEBVIEW2_VERSION})

if(NOT EXISTS ${webview2_root}/build/native/include/WebView2.h)
  find_program(DOTNET dotnet REQUIRED)
  set(restore_dir ${CMAKE_BINARY_DIR}/webview2-restore)
  file(WRITE ${restore_dir}/restore.csproj
"<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageDownload Include=\"Microsoft.Web.WebView2\" Version=\"[${WEBVIEW2_VERSION}]\" /></ItemGroup>
</Project>
")
  message(STATUS "Restoring Microsoft.Web.WebView2 ${WEBVIEW2_VERSION}")
  execute_process(
    COMMAND ${DOTNET} restore ${restore_dir}/restore.csproj --packages ${webview2_packages}
    WORKING_DIRECTORY ${restore_dir}
    RESULT_VARIABLE restore_status
    OUTPUT_VARIABLE restore_output
    ERROR_VARIABLE restore_output)
  if(NOT restore_status EQUAL 0 OR NOT EXISTS ${webview2_root}/build/native/include/WebView2.h)
    message(FATAL_ERROR "Could not restore Microsoft.Web.WebView2 ${WEBVIEW2_VERSION}:\n${restore_output}")
  endif()
endif()

set(WEBVIEW2_INCLUDE_DIR ${webview2_root}/build/native/include)
set(WEBVIEW2_LOADER_DLL ${webview2_root}/build/native/x64/WebView2Loader.dll)
