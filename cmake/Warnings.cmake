# Warnings for the project's own code; third-party code is compiled without them.
set(VYR_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)
