# Paths are relative to tests/.
tavrin_unit_test(files_tests files/FileSystemTest.cpp LIBS tavrin_files APPLICATION Core)
