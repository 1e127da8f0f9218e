tavrin_unit_test(lang_tests lang/DialogTranslatorTest.cpp lang/LangTest.cpp
                 lang/LocalizableKeysTest.cpp LIBS tavrin_lang)
# The key test reads the sources and the shipped tables.
target_compile_definitions(lang_tests PRIVATE TAVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
