// Placeholder until the documents windows land.
