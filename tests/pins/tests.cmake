tavrin_unit_test(pins_tests pins/PinWindowTest.cpp pins/WheelGestureTest.cpp LIBS tavrin_pins)
