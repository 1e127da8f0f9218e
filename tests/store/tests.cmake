tavrin_unit_test(store_tests store/PinStoreTest.cpp store/PinWriterTest.cpp
                 LIBS tavrin_store tavrin_files APPLICATION Gui)
