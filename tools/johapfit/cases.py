"""The syllables the fit aims at: Unifont's 11,172 precomposed syllables,
each with the font rows the renderer ORs for it."""
from johab_sets import initial_row, medial_row, final_row, syllable_rows, unicode_slots, ks_syllables

KS_WEIGHT = 1.0        # a KS X 1001 syllable
OTHER_WEIGHT = 0.05    # one of the other 8,822: they break ties among KS fits


class Case:
    """One syllable to fit: the font rows the renderer ORs, the target."""
    __slots__ = ('ch', 'rows', 'target', 'ks', 'weight')

    def __init__(self, ch, rows, target, ks, weight):
        self.ch, self.rows, self.target, self.ks, self.weight = ch, rows, target, ks, weight


def load_cases(unifont):
    ks = set(ks_syllables())
    cases = []
    for code in range(0xAC00, 0xD7A4):
        ch = chr(code)
        is_ks = ch in ks
        cases.append(Case(ch, syllable_rows(*unicode_slots(ch)), int(unifont[code], 16),
                          is_ks, KS_WEIGHT if is_ks else OTHER_WEIGHT))
    return cases


def blank_rows():
    """Slot 0 of every set: never drawn, kept blank."""
    return ({initial_row(s, 0) for s in range(8)} | {medial_row(s, 0) for s in range(4)}
            | {final_row(s, 0) for s in range(4)})
