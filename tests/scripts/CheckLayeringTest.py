#!/usr/bin/python3
"""scripts/check-layering on small trees: a clean tree passes; each wrong include or link
fails and is reported with its file and line.

    CheckLayeringTest.py PATH/TO/check-layering
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = None

# A small tree that keeps every rule: each library includes and links only what lies below it.
CLEAN = {
    "src/base/Text.h": "#pragma once\n",
    "src/base/CMakeLists.txt": "add_library(trevanix_base STATIC Text.cpp)\n"
                               "target_link_libraries(trevanix_base PUBLIC Qt6::Core)\n",
    "src/geo/Geo.h": "#pragma once\n#include \"base/Text.h\"\n",
    "src/geo/Geo.cpp": """\
        #include "geo/Geo.h"
        // #include "ui/Window.h" is a comment, not an include
        /* so is
        #include "store/Store.h"
        */
        #include <QPointF>
        """,
    "src/geo/CMakeLists.txt": "add_library(trevanix_geo STATIC Geo.cpp)\n"
                              "target_link_libraries(trevanix_geo PUBLIC trevanix_base PRIVATE PkgConfig::PROJ)\n",
    "src/store/Store.h": "#pragma once\n#include \"geo/Geo.h\"\n",
    "src/store/Store.cpp": "#include \"store/Store.h\"\n#include \"base/Text.h\"\n#include <QSqlQuery>\n#include <sqlite3.h>\n",
    "src/store/CMakeLists.txt": "add_library(trevanix_store STATIC Store.cpp)\n"
                                "target_link_libraries(trevanix_store PUBLIC trevanix_geo Qt6::Sql SQLite::SQLite3)\n",
    "src/render/Draw.h": "#pragma once\n#include \"store/Store.h\"\n",
    # Until store/model exists, its headers count as the store's.
    "src/render/Draw.cpp": "#include \"render/Draw.h\"\n#include \"store/model/Object.h\"\n#include <QPainter>\n",
    "src/render/CMakeLists.txt": "add_library(trevanix_render STATIC Draw.cpp)\n"
                                 "target_link_libraries(trevanix_render PUBLIC trevanix_store Qt6::Gui)\n",
    "src/formats/Shape.h": "#pragma once\n#include \"store/Store.h\"\n",
    "src/formats/CMakeLists.txt": "add_library(trevanix_formats STATIC Shape.cpp)\n"
                                  "target_link_libraries(trevanix_formats PUBLIC trevanix_store)\n",
    "src/gps/Nmea.h": "#pragma once\n#include \"base/Text.h\"\n",
    "src/gps/CMakeLists.txt": "add_library(trevanix_gps STATIC Nmea.cpp)\n"
                              "target_link_libraries(trevanix_gps PUBLIC trevanix_store Qt6::SerialPort)\n",
    "src/ui/Window.h": "#pragma once\n#include <QDialog>\n#include <QtWidgets/QLabel>\n",
    "src/ui/Window.cpp": "#include \"ui/Window.h\"\n#include \"render/Draw.h\"\n#include \"formats/Shape.h\"\n"
                         "#include \"gps/Nmea.h\"\n",
    "src/ui/CMakeLists.txt": "add_library(trevanix_ui STATIC Window.cpp)\n"
                             "target_link_libraries(trevanix_ui PUBLIC trevanix_render trevanix_formats trevanix_gps\n"
                             "  Qt6::Widgets)\n",
    "src/app/main.cpp": "#include \"ui/Window.h\"\n#include <QApplication>\n",
    "src/app/cli/Cli.cpp": "#include \"app/cli/Cli.h\"\n#include \"formats/Shape.h\"\n",
    "src/app/cli/Cli.h": "#pragma once\n",
    "src/app/CMakeLists.txt": "add_library(trevanix_cli_lib STATIC cli/Cli.cpp)\n"
                              "target_link_libraries(trevanix_cli_lib PUBLIC trevanix_formats trevanix_render)\n"
                              "add_executable(trevanix main.cpp)\ntarget_link_libraries(trevanix PRIVATE trevanix_ui)\n",
    "tests/Helper.h": "#pragma once\n#include \"ui/Window.h\"\n",
    "tests/render/DrawSupport.h": "#pragma once\n",
    "tests/render/DrawTest.cpp": "#include \"DrawSupport.h\"\n#include \"Helper.h\"\n#include \"render/Draw.h\"\n",
    # Tests may look into the database the code wrote.
    "tests/formats/ShapeTest.cpp": "#include \"formats/Shape.h\"\n#include <QSqlQuery>\n",
    "tests/render/CMakeLists.txt": "trevanix_test(test_render SOURCES DrawTest.cpp LIBS trevanix_render Qt6::Gui)\n",
    "tests/formats/CMakeLists.txt": "trevanix_test(test_formats SOURCES ShapeTest.cpp LIBS trevanix_formats Qt6::Sql)\n",
}

# The store as two libraries: the model without SQL, the database part on top of it.
SPLIT = {
    "src/store/model/Object.h": "#pragma once\n#include \"geo/Geo.h\"\n",
    "src/store/model/Object.cpp": "#include \"store/model/Object.h\"\n#include \"base/Text.h\"\n",
    "src/store/model/CMakeLists.txt": "add_library(trevanix_store_model STATIC Object.cpp)\n"
                                      "target_link_libraries(trevanix_store_model PUBLIC trevanix_geo)\n",
    "src/store/db/Reader.h": "#pragma once\n#include \"store/model/Object.h\"\n",
    "src/store/db/Reader.cpp": "#include \"store/db/Reader.h\"\n#include <QSqlQuery>\n#include <sqlite3.h>\n",
    "src/store/db/CMakeLists.txt": "add_library(trevanix_store_db STATIC Reader.cpp)\n"
                                   "target_link_libraries(trevanix_store_db PUBLIC trevanix_store_model Qt6::Sql)\n",
    "src/render/Layer.cpp": "#include \"store/model/Object.h\"\n#include \"store/db/Reader.h\"\n",
    "tests/store/model/ObjectTest.cpp": "#include \"store/model/Object.h\"\n",
    "tests/store/db/ReaderTest.cpp": "#include \"store/db/Reader.h\"\n#include <QSqlDatabase>\n",
}

# Each wrong tree: what is added to (or replaced in) the clean one, and the places the report
# must name.
WRONG = [
    ("geo includes the store above it", {},
     {"src/geo/Up.cpp": "#include \"geo/Geo.h\"\n\n#include \"store/Store.h\"\n"},
     ["src/geo/Up.cpp:3: geo may not include store/Store.h"]),
    ("base includes geo", {},
     {"src/base/Text.cpp": "#include \"base/Text.h\"\n#include \"geo/Geo.h\"\n"},
     ["src/base/Text.cpp:2:"]),
    ("siblings above the store", {},
     {"src/render/Shapes.cpp": "#include \"render/Draw.h\"\n#include \"formats/Shape.h\"\n#include \"gps/Nmea.h\"\n"},
     ["src/render/Shapes.cpp:2: render may not include formats/Shape.h", "src/render/Shapes.cpp:3:"]),
    ("a library that does not exist yet is a sibling too", {},
     {"src/gps/Print.cpp": "#include \"print/Layout.h\"\n"},
     ["src/gps/Print.cpp:1: gps may not include print/Layout.h"]),
    ("a relative path into a library that may not be used", {},
     {"src/geo/Rel.cpp": "#include \"../store/Store.h\"\n"},
     ["src/geo/Rel.cpp:1:"]),
    ("the store includes ui", {},
     {"src/store/Show.h": "#pragma once\n  #  include <ui/Window.h>\n"},
     ["src/store/Show.h:2: store may not include ui/Window.h"]),
    ("a widget below ui", {},
     {"src/render/Ask.cpp": "#include <QPainter>\n#include <QMessageBox>\n#include <QtWidgets/QWidget>\n"},
     ["src/render/Ask.cpp:2: render may not include the Qt Widgets header QMessageBox",
      "src/render/Ask.cpp:3:"]),
    ("a print dialog below ui", {},
     {"src/formats/Pick.cpp": "#include <QPrintDialog>\n"}, ["src/formats/Pick.cpp:1:"]),
    ("SQL outside the store", {},
     {"src/render/Count.cpp": "#include <QSqlQuery>\n"}, ["src/render/Count.cpp:1: render may not include the SQL header"]),
    ("a window runs its own query", {},
     {"src/ui/Maps.cpp": "#include \"ui/Window.h\"\n#include <QSqlQuery>\n"},
     ["src/ui/Maps.cpp:2: ui may not include the SQL header QSqlQuery"]),
    ("a test includes above its library", {},
     {"tests/render/WindowTest.cpp": "#include \"render/Draw.h\"\n#include \"ui/Window.h\"\n"},
     ["tests/render/WindowTest.cpp:2:"]),
    ("a library links a sibling", {},
     {"src/render/CMakeLists.txt": "add_library(trevanix_render STATIC Draw.cpp)\n"
                                   "target_link_libraries(trevanix_render PUBLIC trevanix_store\n  trevanix_formats)\n"},
     ["src/render/CMakeLists.txt:2: render may not link trevanix_formats"]),
    ("a library below ui links Qt Widgets", {},
     {"src/gps/CMakeLists.txt": "add_library(trevanix_gps STATIC Nmea.cpp)\n"
                                "target_link_libraries(trevanix_gps PUBLIC trevanix_store Qt6::Widgets)\n"},
     ["src/gps/CMakeLists.txt:2: gps may not link Qt6::Widgets"]),
    ("a test links above its library", {},
     {"tests/render/CMakeLists.txt": "trevanix_test(test_render SOURCES DrawTest.cpp LIBS trevanix_render trevanix_ui)\n"},
     ["tests/render/CMakeLists.txt:1: render may not link trevanix_ui"]),
    ("the model includes SQL", SPLIT,
     {"src/store/model/Rows.cpp": "#include \"store/model/Object.h\"\n#include <QtSql/QSqlQuery>\n#include <sqlite3.h>\n"},
     ["src/store/model/Rows.cpp:2: store/model may not include the SQL header",
      "src/store/model/Rows.cpp:3: store/model may not include the SQL header sqlite3.h"]),
    ("the model includes the database part", SPLIT,
     {"src/store/model/Load.cpp": "#include \"store/db/Reader.h\"\n"},
     ["src/store/model/Load.cpp:1: store/model may not include store/db/Reader.h (library store/db)"]),
    ("the model links SQL", SPLIT,
     {"src/store/model/CMakeLists.txt": "add_library(trevanix_store_model STATIC Object.cpp)\n"
                                        "target_link_libraries(trevanix_store_model PUBLIC trevanix_geo Qt6::Sql)\n"},
     ["src/store/model/CMakeLists.txt:2: store/model may not link Qt6::Sql"]),
    ("the model links the database part", SPLIT,
     {"src/store/model/CMakeLists.txt": "add_library(trevanix_store_model STATIC Object.cpp)\n"
                                        "target_link_libraries(trevanix_store_model PUBLIC trevanix_store_db)\n"},
     ["src/store/model/CMakeLists.txt:2: store/model may not link trevanix_store_db"]),
    ("a model test opens the database", SPLIT,
     {"tests/store/model/RowsTest.cpp": "#include \"store/model/Object.h\"\n#include <QSqlDatabase>\n"},
     ["tests/store/model/RowsTest.cpp:2:"]),
]


def write_tree(root, *layers):
    for layer in layers:
        for rel, text in layer.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(textwrap.dedent(text))


def run(root):
    r = subprocess.run([SCRIPT, root], capture_output=True, text=True, timeout=60)
    return r.returncode, r.stdout


class CheckLayeringTest(unittest.TestCase):
    def test_clean_trees_pass(self):
        for name, layers in (("one store", [CLEAN]), ("the store split in two", [CLEAN, SPLIT])):
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, *layers)
                code, out = run(root)
                self.assertEqual((code, out), (0, ""))

    def test_each_wrong_tree_fails_naming_file_and_line(self):
        for name, base, change, places in WRONG:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, CLEAN, base, change)
                code, out = run(root)
                self.assertEqual(code, 1, out)
                reported = out.splitlines()
                for place in places:
                    self.assertTrue(any(line.startswith(place) for line in reported), f"{place!r} not in:\n{out}")
                # Nothing but the wrong lines is reported.
                self.assertEqual(len(reported), len(places), out)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main()
