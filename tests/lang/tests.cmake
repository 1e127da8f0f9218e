tavrin_unit_test(lang_tests lang/DialogTranslatorTest.cpp lang/LangTest.cpp LIBS tavrin_lang)
