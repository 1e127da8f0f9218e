tavrin_unit_test(pins_tests pins/PinWindowTest.cpp LIBS tavrin_pins)
