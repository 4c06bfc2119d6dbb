// Stands in for an area that has no source file yet.
