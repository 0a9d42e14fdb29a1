"""The tally of a test script's checks: each failed one is printed as it comes, and the script
ends by the counts."""


class Checks:
    def __init__(self):
        self.passed = self.failed = 0

    def expect(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print("failed: " + what)
