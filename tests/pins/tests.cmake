tavrin_unit_test(pins_tests pins/CursorBlinkTimeoutTest.cpp pins/DisplayCacheTest.cpp pins/PinGeometryTest.cpp
                 pins/PackedImageTest.cpp pins/PinEdgeTest.cpp pins/PinImageViewTest.cpp
                 pins/PinPictureTest.cpp pins/PinWindowTest.cpp pins/WheelGestureTest.cpp
                 pins/PinKeysTest.cpp pins/PinWindowAccessibilityTest.cpp
                 pins/PictureTurnTest.cpp pins/MarksTest.cpp
                 LIBS tavrin_pins)
