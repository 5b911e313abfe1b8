# The Windows program's portable zip and installer.
