tavrin_unit_test(store_tests store/PinStoreTest.cpp LIBS tavrin_store)
