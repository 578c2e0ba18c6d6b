// Settings and registry routines live here.
