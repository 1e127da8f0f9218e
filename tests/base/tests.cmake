tavrin_unit_test(base_tests base/FormatTest.cpp base/ImageTest.cpp base/PropertyListTest.cpp
                 base/ContrastTest.cpp
                 LIBS tavrin_base tavrin_store APPLICATION Gui)
