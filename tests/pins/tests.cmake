tavrin_unit_test(pins_tests pins/PinGeometryTest.cpp pins/PinWindowTest.cpp LIBS tavrin_pins)
