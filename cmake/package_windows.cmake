# The Windows zip (cpack -G ZIP in the Windows build tree): kestrow-VERSION-windows-x86_64.zip
# with kestrow.exe, README.txt, WINDOWS.txt and LICENSE.txt in one folder of the same name.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_STRIP_FILES ON)
endif()
