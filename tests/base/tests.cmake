tavrin_unit_test(base_tests base/ContrastTest.cpp base/FormatTest.cpp base/ImageTest.cpp base/PropertyListTest.cpp
                 LIBS tavrin_base tavrin_store APPLICATION Gui)
