"""The figures of the FluidSynth comparisons, from the results file of timed_rounds (bench/fluidsynth-common.sh):
lines "<case words> <round> <CPU seconds at 64> <CPU seconds at 256>" (notes struck a second).

A case is keyed by the tuple of its words, numbers as integers: ("ours",), ("ours", "one", 32). A case's marginal
cost is the CPU time at 256 notes a second less that at 64, over 192 voices and the 10 s rendered at 48 kHz, in ns
a voice-sample. Each figure is worked out from a choice of runs: the fastest at each N (the figure), the
second-fastest, or each round's own pair."""

SAMPLES = 192 * 10 * 48000


def marginal(few, many):
    return (many - few) / SAMPLES * 1e9


class Figures:
    def __init__(self, path):
        self.runs = {}
        for line in open(path):
            *case, _, few, many = line.split()
            key = tuple(int(word) if word.isdigit() else word for word in case)
            self.runs.setdefault(key, []).append((float(few), float(many)))
        self.rounds = min(len(pairs) for pairs in self.runs.values())

    def seconds(self, key, choice):
        """The CPU seconds at 64 and at 256 of a choice of runs: "fastest", "second" or a round's index."""
        pairs = self.runs[key]
        if choice == "fastest" or choice == "second":
            at = 0 if choice == "fastest" else 1
            return sorted(few for few, _ in pairs)[at], sorted(many for _, many in pairs)[at]
        return pairs[choice]

    def figure(self, formula):
        """formula(ns) with ns(key) a case's marginal cost: the figure, and its firmness in brackets ("" from a
        single round)."""
        def worked(choice):
            return formula(lambda key: marginal(*self.seconds(key, choice)))
        value = worked("fastest")
        if self.rounds < 2:
            return value, ""
        each = sorted(worked(r) for r in range(self.rounds))
        return value, (f" [second-fastest {worked('second'):.2f}; {self.rounds} rounds: median "
                       f"{each[self.rounds // 2]:.2f}, {each[0]:.2f} to {each[-1]:.2f}]")
