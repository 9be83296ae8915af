// Keeps a layer that has no sources yet linkable.
