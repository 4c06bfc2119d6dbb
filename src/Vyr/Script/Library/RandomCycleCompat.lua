-- RandomCycle: the older name of vyr.RandomCycle.
require "vyr.RandomCycle"
