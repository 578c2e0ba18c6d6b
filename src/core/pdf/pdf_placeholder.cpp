// PDF writer and reader live here.
