/* Two roles, chosen at build time. With TEV_HELPER_ANSWER set it is the helper library, whose
   TestSdkHelper_Which answers that number; without, it is a library that imports the helper
   and passes its answer on, so a load of it shows which helper the loader found. */
#define TEV_IMPORTED_EXPORT __declspec(dllexport)

#ifdef TEV_HELPER_ANSWER
TEV_IMPORTED_EXPORT int TestSdkHelper_Which(void) { return TEV_HELPER_ANSWER; }
#else
__declspec(dllimport) int TestSdkHelper_Which(void);
TEV_IMPORTED_EXPORT int TestSdkImporter_Which(void) { return TestSdkHelper_Which(); }
#endif
