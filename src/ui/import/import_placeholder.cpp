// Placeholder until the import windows land.
