tavrin_unit_test(ocr_tests ocr/PictureTextTest.cpp LIBS tavrin_ocr APPLICATION Gui)
