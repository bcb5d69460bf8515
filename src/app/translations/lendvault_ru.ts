<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>lendvault::CommandLine</name>
    <message>
        <source>not a folder</source>
        <translation>это не папка</translation>
    </message>
    <message>
        <source>Keeps a personal register of things lent and borrowed, in seven category
files: disk.db, dolg.db, video.db, books.db, diskets.db, kasets.db and
diff.db. They are read at start, and every change is written to its
file at once; without --data-dir or --user-data they are in the
current folder. Keys, Find and the exit statuses: man lendvault.
Qt&apos;s own options (-platform, -display, -style, -session, …) are passed to Qt.</source>
        <translation>Ведёт личный учёт вещей, отданных и взятых на время, в семи файлах
категорий: disk.db, dolg.db, video.db, books.db, diskets.db, kasets.db и
diff.db. Они читаются при запуске, и каждое изменение сразу пишется
в свой файл; без --data-dir или --user-data они лежат в текущей папке.
Клавиши, поиск и коды завершения: man lendvault.
Собственные параметры Qt (-platform, -display, -style, -session, …) передаются Qt.</translation>
    </message>
    <message>
        <source>Shows this help and exits.</source>
        <translation>Показывает эту справку и завершается.</translation>
    </message>
    <message>
        <source>Shows the version and exits.</source>
        <translation>Показывает версию и завершается.</translation>
    </message>
    <message>
        <source>Keeps the category files in &lt;DIR&gt;, created if missing.</source>
        <translation>Хранит файлы категорий в папке &lt;DIR&gt;, создавая её, если её нет.</translation>
    </message>
    <message>
        <source>Keeps the category files in the per-user data folder, %1, created if missing. The desktop entry starts the program so.</source>
        <translation>Хранит файлы категорий в папке данных пользователя, %1, создавая её, если её нет. Так программу запускает ярлык рабочего стола.</translation>
    </message>
    <message>
        <source>(none on this system)</source>
        <translation>(в этой системе её нет)</translation>
    </message>
    <message>
        <source>Writes every record to &lt;FILE&gt; (- for standard output) as UTF-8 CSV with commas and exits; no window is opened.</source>
        <translation>Записывает все записи в &lt;FILE&gt; (- — стандартный вывод) как CSV в UTF-8 с запятыми и завершается; окно не открывается.</translation>
    </message>
    <message>
        <source>With --export: CSV that a spreadsheet in a Russian locale opens in columns, UTF-8 with a byte order mark, semicolons, the header and the categories in Russian.</source>
        <translation>С --export: CSV, который электронная таблица с русскими настройками сразу открывает по столбцам: UTF-8 с меткой порядка байтов, точки с запятой, заголовок и категории по-русски.</translation>
    </message>
    <message>
        <source>Adds the records of the CSV file &lt;FILE&gt; (- for standard input) to their categories and exits; no window is opened. Reads commas, semicolons or tabs, UTF-8 or Windows-1251, the header in English or Russian. Rows whose texts do not fit are listed and left out.</source>
        <translation>Добавляет записи из CSV-файла &lt;FILE&gt; (- — стандартный ввод) в их категории и завершается; окно не открывается. Читает запятые, точки с запятой или табуляции, UTF-8 или Windows-1251, заголовок по-английски или по-русски. Строки, тексты которых не помещаются, перечисляются и пропускаются.</translation>
    </message>
    <message>
        <source>With --import: texts that do not fit are cut to fit instead.</source>
        <translation>С --import: тексты, которые не помещаются, вместо этого обрезаются.</translation>
    </message>
    <message>
        <source>%1: %2
Try &apos;%1 --help&apos; for more information.
</source>
        <translation>%1: %2
Подробнее: «%1 --help».
</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;.</source>
        <translation>лишний аргумент «%1».</translation>
    </message>
    <message>
        <source>--data-dir and --user-data name two folders; give one of them.</source>
        <translation>--data-dir и --user-data называют две папки; укажите одну из них.</translation>
    </message>
    <message>
        <source>--export and --import cannot be given together.</source>
        <translation>--export и --import нельзя указывать вместе.</translation>
    </message>
    <message>
        <source>--force goes with --import.</source>
        <translation>--force указывается вместе с --import.</translation>
    </message>
    <message>
        <source>--for-spreadsheet goes with --export.</source>
        <translation>--for-spreadsheet указывается вместе с --export.</translation>
    </message>
    <message>
        <source>--%1 needs the name of a file.</source>
        <translation>--%1 требует имени файла.</translation>
    </message>
    <message>
        <source>--data-dir needs the name of a folder.</source>
        <translation>--data-dir требует имени папки.</translation>
    </message>
    <message>
        <source>%1: this system has no per-user data folder; use --data-dir.
</source>
        <translation>%1: в этой системе нет папки данных пользователя; укажите --data-dir.
</translation>
    </message>
    <message>
        <source>%1: cannot use &apos;%2&apos; as the data folder: %3.
</source>
        <translation>%1: нельзя использовать «%2» как папку данных: %3.
</translation>
    </message>
    <message>
        <source>stopped by %1</source>
        <translation>остановлено сигналом %1</translation>
    </message>
    <message>
        <source>signal %1</source>
        <translation>номер %1</translation>
    </message>
    <message>
        <source>that is the register&apos;s own %1; %2</source>
        <translation>это собственный файл учёта %1; %2</translation>
    </message>
    <message>
        <source>the register in this folder is open in another Lendvault; %1</source>
        <translation>учёт в этой папке открыт в другой копии Lendvault; %1</translation>
    </message>
    <message>
        <source>the data folder cannot be locked (%1); another start in it is not kept out</source>
        <translation>папку данных не удалось заблокировать (%1); другой запуск в ней не исключён</translation>
    </message>
    <message>
        <source>%1 cannot be read (%2); %3</source>
        <translation>%1 не удалось прочитать (%2); %3</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>стандартный вывод</translation>
    </message>
    <message>
        <source>nothing was exported</source>
        <translation>ничего не экспортировано</translation>
    </message>
    <message>
        <source>%1; the export on standard output is not whole</source>
        <translation>%1; экспорт в стандартный вывод неполон</translation>
    </message>
    <message>
        <source>%1: %2; the export is not whole</source>
        <translation>%1: %2; экспорт неполон</translation>
    </message>
    <message>
        <source>Exported %1 records to %2.</source>
        <translation>Экспортировано записей: %1, в %2.</translation>
    </message>
    <message>
        <source>not written</source>
        <translation>не записан</translation>
    </message>
    <message>
        <source>%1: written, but that it reached the disk could not be confirmed (%2)</source>
        <translation>%1: записан, но подтвердить, что он на диске, не удалось (%2)</translation>
    </message>
    <message>
        <source>%1 before any category was written; nothing was imported</source>
        <translation>%1 до записи первой категории; ничего не импортировано</translation>
    </message>
    <message>
        <source> and </source>
        <translation> и </translation>
    </message>
    <message>
        <source>%1; only the rows of %2 were imported</source>
        <translation>%1; импортированы только строки %2</translation>
    </message>
    <message>
        <source>standard input</source>
        <translation>стандартный ввод</translation>
    </message>
    <message>
        <source>nothing was imported</source>
        <translation>ничего не импортировано</translation>
    </message>
    <message>
        <source>%1: cannot be read; %2</source>
        <translation>%1: не удалось прочитать; %2</translation>
    </message>
    <message>
        <source>%1: not a regular file; %2</source>
        <translation>%1: это не обычный файл; %2</translation>
    </message>
    <message>
        <source>the file was changed by another program</source>
        <translation>файл изменён другой программой</translation>
    </message>
    <message>
        <source>%1: its rows could not be written (%2); they were not imported</source>
        <translation>%1: его строки не удалось записать (%2); они не импортированы</translation>
    </message>
    <message>
        <source>%1: its rows were written, but that they reached the disk could not be confirmed (%2)</source>
        <translation>%1: его строки записаны, но подтвердить, что они на диске, не удалось (%2)</translation>
    </message>
    <message>
        <source>Imported %1 of %2 records from %3</source>
        <translation>Импортировано записей: %1 из %2, из %3</translation>
    </message>
    <message>
        <source>, %1 of them cut to fit</source>
        <translation>, из них обрезано: %1</translation>
    </message>
    <message>
        <source>; %1 not imported</source>
        <translation>; не импортировано: %1</translation>
    </message>
    <message>
        <source>%1:%2: %3; not imported</source>
        <translation>%1:%2: %3; не импортирована</translation>
    </message>
    <message>
        <source>%1:%2: %3; cut to fit</source>
        <translation>%1:%2: %3; обрезана</translation>
    </message>
    <message>
        <source>read as Windows-1251</source>
        <translation>прочитан как Windows-1251</translation>
    </message>
    <message>
        <source>not UTF-8 text</source>
        <translation>не текст в UTF-8</translation>
    </message>
    <message>
        <source>a quote inside a field that does not start with one</source>
        <translation>кавычка внутри поля, которое не начинается с неё</translation>
    </message>
    <message>
        <source>text after a closing quote</source>
        <translation>текст после закрывающей кавычки</translation>
    </message>
    <message>
        <source>a quoted field is not closed</source>
        <translation>поле в кавычках не закрыто</translation>
    </message>
    <message>
        <source>%1 has a character Windows-1251 cannot hold</source>
        <translation>в поле «%1» есть знак, которого нет в Windows-1251</translation>
    </message>
    <message>
        <source>%1 holds a NUL character</source>
        <translation>в поле «%1» есть знак NUL</translation>
    </message>
    <message>
        <source>%1 is longer than %2 characters</source>
        <translation>поле «%1» длиннее %2 знаков</translation>
    </message>
    <message>
        <source>the row is longer than %1 bytes</source>
        <translation>строка длиннее %1 байт</translation>
    </message>
    <message>
        <source>%1 columns, not %2</source>
        <translation>столбцов %1, а не %2</translation>
    </message>
    <message>
        <source>unknown category &apos;%1&apos;</source>
        <translation>неизвестная категория «%1»</translation>
    </message>
    <message>
        <source>line %1 is not the header %2 (or %3, in any order and case)</source>
        <translation>строка %1 — не заголовок %2 (или %3, в любом порядке и регистре)</translation>
    </message>
    <message>
        <source>the file is empty; an export starts with the header %1</source>
        <translation>файл пуст; экспорт начинается с заголовка %1</translation>
    </message>
    <message>
        <source>name</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>description</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>person</source>
        <translation>Кто</translation>
    </message>
    <message>
        <source>phone</source>
        <translation>Телефон</translation>
    </message>
    <message>
        <source>date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>no such folder</source>
        <translation>такой папки нет</translation>
    </message>
    <message>
        <source>With --import: each category the file names holds exactly the file&apos;s rows afterwards, so that an export edited in a spreadsheet goes back without doubling; what it replaces goes to the history first.</source>
        <translation>С --import: каждая категория, названная в файле, после него содержит ровно строки файла, так что выгрузка, исправленная в электронной таблице, возвращается без удвоения; то, что заменяется, сначала попадает в историю.</translation>
    </message>
    <message>
        <source>Takes the last import back and exits: removes the records it added and puts back what it replaced, while nothing has changed those categories since; no window is opened.</source>
        <translation>Отменяет последний импорт и завершается: убирает добавленные им записи и возвращает заменённые, если с тех пор эти категории никто не менял; окно не открывается.</translation>
    </message>
    <message>
        <source>--replace goes with --import.</source>
        <translation>--replace указывается вместе с --import.</translation>
    </message>
    <message>
        <source>--undo-import goes without --export and --import.</source>
        <translation>--undo-import указывается без --export и --import.</translation>
    </message>
    <message>
        <source>%1: with --replace every row must be imported (--force cuts texts to fit); %2</source>
        <translation>%1: с --replace должны импортироваться все строки (--force обрезает длинные тексты); %2</translation>
    </message>
    <message>
        <source>%1 could not be written (%2); this import cannot be undone</source>
        <translation>не удалось записать %1 (%2); этот импорт нельзя будет отменить</translation>
    </message>
    <message>
        <source>nothing was undone</source>
        <translation>ничего не отменено</translation>
    </message>
    <message>
        <source>no import to undo</source>
        <translation>нет импорта, который можно отменить</translation>
    </message>
    <message>
        <source>not written by this program</source>
        <translation>файл записан не этой программой</translation>
    </message>
    <message>
        <source>%1 was changed since the last import; %2</source>
        <translation>%1 изменён после последнего импорта; %2</translation>
    </message>
    <message>
        <source>the history no longer holds the records the last import replaced; %1</source>
        <translation>в истории больше нет записей, заменённых последним импортом; %1</translation>
    </message>
    <message>
        <source>%1: could not be written (%2); its part of the import was not undone</source>
        <translation>%1: не удалось записать (%2); эта часть импорта не отменена</translation>
    </message>
    <message>
        <source>%1 could not be written (%2); the rest of the import cannot be undone</source>
        <translation>не удалось записать %1 (%2); остаток импорта нельзя будет отменить</translation>
    </message>
    <message>
        <source>%1: the last import was undone.</source>
        <translation>%1: последний импорт отменён.</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>Неизвестный параметр «%1».</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>Неизвестные параметры: %1.</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>Нет значения после «%1».</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>Лишнее значение после «%1».</translation>
    </message>
    <message>
        <source>Usage: %1</source>
        <translation>Использование: %1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[параметры]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Параметры:</translation>
    </message>
    <message>
        <source>Prints every loan as a table (category, name, person, phone, date, days), the one out longest first, and exits. It only reads: it works while a window has the register open. Exit status 0 with rows, 3 with none.</source>
        <translation>Печатает все выданные и взятые вещи таблицей (категория, название, кто, телефон, дата, дней), дольше всех отсутствующую первой, и завершается. Только читает: работает, пока окно держит учёт открытым. Код завершения 0, если строки есть, 3, если их нет.</translation>
    </message>
    <message>
        <source>As --loans, only the lent things that are overdue: past their due date (written &quot;до 15.08.2024&quot;) or lent longer ago than the loan period.</source>
        <translation>Как --loans, но только просроченные вещи: срок возврата прошёл (записан «до 15.08.2024») или отданы раньше, чем срок выдачи.</translation>
    </message>
    <message>
        <source>With --loans or --overdue: the loan period in days (30 unless given).</source>
        <translation>С --loans или --overdue: срок выдачи в днях (30, если не указан).</translation>
    </message>
    <message>
        <source>--loans and --overdue cannot be given together.</source>
        <translation>--loans и --overdue нельзя указывать вместе.</translation>
    </message>
    <message>
        <source>--loans and --overdue go without --export and --import.</source>
        <translation>--loans и --overdue указываются без --export и --import.</translation>
    </message>
    <message>
        <source>--loan-days goes with --loans or --overdue.</source>
        <translation>--loan-days указывается вместе с --loans или --overdue.</translation>
    </message>
    <message>
        <source>--loan-days needs a number of days from 0 to %1.</source>
        <translation>--loan-days требует числа дней от 0 до %1.</translation>
    </message>
    <message>
        <source>lendvault: %1 cannot be read: %2
</source>
        <translation>lendvault: %1 не читается: %2
</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Категория</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Person</source>
        <translation>Кто</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Телефон</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Days</source>
        <translation>Дней</translation>
    </message>
    <message>
        <source>%1 d</source>
        <translation>%1 дн.</translation>
    </message>
    <message>
        <source>overdue by %1 d</source>
        <translation>просрочено на %1 дн.</translation>
    </message>
    <message>
        <source>%1 d left</source>
        <translation>осталось %1 дн.</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>Нет такого файла или папки</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Доступ запрещён</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Действие не разрешено</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>Это папка</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Это не папка</translation>
    </message>
    <message>
        <source>Directory not empty</source>
        <translation>Папка не пуста</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>Файл уже есть</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>На устройстве не осталось места</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Превышена дисковая квота</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Файловая система только для чтения</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Файл слишком велик</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Ошибка ввода-вывода</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Устройство или ресурс заняты</translation>
    </message>
    <message>
        <source>Text file busy</source>
        <translation>Файл занят</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Слишком много уровней символьных ссылок</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Слишком длинное имя файла</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Слишком много открытых файлов</translation>
    </message>
    <message>
        <source>Too many open files in system</source>
        <translation>Слишком много открытых файлов в системе</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>Не хватает памяти</translation>
    </message>
    <message>
        <source>Invalid cross-device link</source>
        <translation>Ссылка между разными устройствами недопустима</translation>
    </message>
    <message>
        <source>Invalid argument</source>
        <translation>Недопустимый аргумент</translation>
    </message>
    <message>
        <source>Resource temporarily unavailable</source>
        <translation>Ресурс временно недоступен</translation>
    </message>
    <message>
        <source>No locks available</source>
        <translation>Нет свободных блокировок</translation>
    </message>
    <message>
        <source>Operation canceled</source>
        <translation>Действие отменено</translation>
    </message>
    <message>
        <source>Interrupted system call</source>
        <translation>Системный вызов прерван</translation>
    </message>
    <message>
        <source>Broken pipe</source>
        <translation>Канал закрыт с другой стороны</translation>
    </message>
    <message>
        <source>Bad file descriptor</source>
        <translation>Неверный дескриптор файла</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>Нет такого устройства или адреса</translation>
    </message>
    <message>
        <source>No such device</source>
        <translation>Нет такого устройства</translation>
    </message>
    <message>
        <source>Operation not supported</source>
        <translation>Действие не поддерживается</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Это не обычный файл</translation>
    </message>
    <message>
        <source>The file changed while it was being read</source>
        <translation>Файл менялся, пока его читали</translation>
    </message>
    <message>
        <source>The rows are no longer in the history</source>
        <translation>Этих строк в истории больше нет</translation>
    </message>
    <message>
        <source>DISPLAY and WAYLAND_DISPLAY are not set</source>
        <translation>не заданы DISPLAY и WAYLAND_DISPLAY</translation>
    </message>
    <message>
        <source>cannot connect to DISPLAY=%1</source>
        <translation>не удалось подключиться к DISPLAY=%1</translation>
    </message>
    <message>
        <source>cannot connect to the display</source>
        <translation>не удалось подключиться к дисплею</translation>
    </message>
    <message>
        <source>no display to show the window on (%1)</source>
        <translation>нет дисплея, на котором показать окно (%1)</translation>
    </message>
</context>
</TS>
