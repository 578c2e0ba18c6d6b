// Placeholder until the scanning windows land.
