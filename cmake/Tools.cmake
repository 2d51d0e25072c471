# Command-line tools link the same shared code as the plug-ins.
