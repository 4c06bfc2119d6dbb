-- vyr.init: runs before every script. Loads the library, hides the coroutine and debug libraries (the
-- modules keep what they need of them) and schedules the script's onInit for the first processed block.
require "vyr.utils"
require "vyr.api"
require "vyr.wrapper"
require "vyr.conversions"
require "vyr.ui"
require "vyr.layer"
coroutine = nil
debug = nil
_spawn(_onInit)
