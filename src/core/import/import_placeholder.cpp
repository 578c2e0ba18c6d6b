// Image file loading lives here.
