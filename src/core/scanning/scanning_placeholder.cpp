// Scanning service and its SANE component live here.
