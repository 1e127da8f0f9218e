tavrin_unit_test(lang_tests lang/LangTest.cpp LIBS tavrin_lang)
