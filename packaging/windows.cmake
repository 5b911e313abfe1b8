# The Windows program's portable zip and installer.
set(VANTREL_WINDOWS_FFMPEG "" CACHE PATH
    "Folder whose bin/ holds the ffmpeg.exe (and ffprobe.exe) shipped beside the Windows program")
